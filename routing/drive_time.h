// Drive time: the hours a truck takes over a path, from the average truck
// speed of each edge's speed class and of the local roads between a place
// and the network.
//
// The data set builder writes the classes and their speeds beside the
// network files (the speeds table is the builder's, builder/drive_speeds.h;
// the file carries it, so the hours follow the installed data). One file
// serves both networks, which share their edges. The routing program does
// not read it. "edges.spd", unsigned 16-bit little-endian words, then bytes:
//
//   offset 0          C                 the number of speed classes (kSpeedClassCount)
//   offset 2          C words           speed of class c, tenths of a mile an hour
//                                       (class 0: the local access roads)
//   offset 2 + 2C     E bytes           speed class of edge e, 1 to C - 1
//
// No header beyond C, nothing after the last edge: the file is 2 + 2C + E
// bytes. A file of another length, another C, a speed outside 1-120 miles an
// hour or a class outside 1 to C - 1 is refused whole.
//
// Drive time is counted in miles by class (tenths, as every mileage) and
// turned into hours only when it is shown, so the hours of a trip are those
// of its miles whichever way they are summed, and no mile changes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Of the engine (routing/legs.h, routing/network.h); the data set builder
// reads this file's layout without them.
struct AccountedPath;
struct NetworkTables;
struct PathStep;
struct StretchSpan;

constexpr const char* kSpeedClassFile = "edges.spd";

enum SpeedClass : uint8_t {
  kLocalAccessClass = 0,   // the local roads between a place and the network
  kFreewayClass = 1,       // Interstates and other freeways
  kTollClass = 2,          // toll roads
  kDividedClass = 3,       // US highways and named roads off the freeways
  kTwoLaneClass = 4,       // state highways off the freeways
};
constexpr int kSpeedClassCount = 5;
constexpr uint16_t kLowestSpeed = 10;      // tenths of a mile an hour: 1 mph
constexpr uint16_t kHighestSpeed = 1200;   // 120 mph

struct DriveSpeeds {
  std::array<uint16_t, kSpeedClassCount> speed{};   // tenths of a mile an hour, by class
  std::vector<uint8_t> edge_class;                  // E: SpeedClass of each edge
};

// Tenths of a mile by speed class.
struct ClassMiles {
  std::array<uint32_t, kSpeedClassCount> tenths{};
};

// Reads the bytes of edges.spd for a network of edge_count edges; false
// (speeds empty) when they are not such a file.
bool decode_drive_speeds(const std::vector<unsigned char>& bytes, int32_t edge_count,
                         DriveSpeeds* speeds);
// decode_drive_speeds on the file at path; false when it is missing too.
bool read_drive_speeds(const std::string& path, int32_t edge_count, DriveSpeeds* speeds);

// Adds the miles of steps first .. end - 1 of a path on tables (their
// lengths, by each edge's class) and access tenths of local road.
void add_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables, const PathStep* steps,
                     int first, int end, uint32_t access, ClassMiles* miles);
// The miles of a whole accounted path, its access legs included.
ClassMiles path_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables,
                            const AccountedPath& path);
// The miles of the stretch of one leg record (legs.h, StretchSpan) of path.
ClassMiles stretch_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables,
                               const AccountedPath& path, const StretchSpan& span);

ClassMiles& operator+=(ClassMiles& sum, const ClassMiles& more);

// Hours at the speeds of each class.
double drive_hours(const ClassMiles& miles, const DriveSpeeds& speeds);
