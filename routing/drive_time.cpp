#include "routing/drive_time.h"

#include <fstream>
#include <iterator>

#include "routing/legs.h"
#include "routing/network.h"

namespace {

uint16_t word_at(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}   // namespace

bool decode_drive_speeds(const std::vector<unsigned char>& bytes, int32_t edge_count,
                         DriveSpeeds* speeds) {
  *speeds = DriveSpeeds{};
  constexpr size_t kHeader = 2 + 2 * kSpeedClassCount;
  if (edge_count <= 0 || bytes.size() != kHeader + static_cast<size_t>(edge_count) ||
      word_at(bytes, 0) != kSpeedClassCount)
    return false;
  DriveSpeeds read;
  for (int c = 0; c < kSpeedClassCount; ++c) {
    const uint16_t speed = word_at(bytes, 2 + 2 * static_cast<size_t>(c));
    if (speed < kLowestSpeed || speed > kHighestSpeed) return false;
    read.speed[static_cast<size_t>(c)] = speed;
  }
  read.edge_class.assign(bytes.begin() + kHeader, bytes.end());
  for (uint8_t c : read.edge_class)
    if (c == kLocalAccessClass || c >= kSpeedClassCount) return false;
  *speeds = std::move(read);
  return true;
}

bool read_drive_speeds(const std::string& path, int32_t edge_count, DriveSpeeds* speeds) {
  *speeds = DriveSpeeds{};
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  return decode_drive_speeds(bytes, edge_count, speeds);
}

void add_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables, const PathStep* steps,
                     int first, int end, uint32_t access, ClassMiles* miles) {
  miles->tenths[kLocalAccessClass] += access;
  for (int i = first; i < end; ++i) {
    const uint16_t edge = steps[i].edge;
    // A table that lacks the edge (never so for a checked file) drives it as local road.
    const uint8_t c = edge < speeds.edge_class.size() ? speeds.edge_class[edge]
                                                      : uint8_t{kLocalAccessClass};
    miles->tenths[c] += tables.edge_length[edge];
  }
}

ClassMiles path_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables,
                            const AccountedPath& path) {
  ClassMiles miles;
  add_class_miles(speeds, tables, path.steps, 0, path.count,
                  uint32_t{path.start_access} + path.end_access, &miles);
  return miles;
}

ClassMiles stretch_class_miles(const DriveSpeeds& speeds, const NetworkTables& tables,
                               const AccountedPath& path, const StretchSpan& span) {
  ClassMiles miles;
  const int end = span.end_step < path.count ? span.end_step : path.count;
  add_class_miles(speeds, tables, path.steps, span.first_step, end, span.access, &miles);
  return miles;
}

ClassMiles& operator+=(ClassMiles& sum, const ClassMiles& more) {
  for (size_t c = 0; c < sum.tenths.size(); ++c) sum.tenths[c] += more.tenths[c];
  return sum;
}

double drive_hours(const ClassMiles& miles, const DriveSpeeds& speeds) {
  double hours = 0;
  for (size_t c = 0; c < miles.tenths.size(); ++c)
    if (speeds.speed[c] > 0) hours += static_cast<double>(miles.tenths[c]) / speeds.speed[c];
  return hours;
}
