// The routing engine as the mileage service uses it: both networks and the
// place files loaded once, read-only, and lanes (lists of stops) routed on
// them exactly as the batch job routes its records.
//
// A lane of two stops is read from the origin's shortest-path tree, a longer
// one is routed leg by leg, as the batch job does, so that a lane gets the
// batch job's miles, state miles and stretches whichever way it comes in.
//
// Once the engine is open every call may run on any number of threads at
// once: each reports to its caller alone and only reads what is shared.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_formats.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/search_context.h"

enum class RouteType { practical, shortest };

// The three parts of a place label (zip, city, state), blanks trimmed.
struct PlaceName {
  uint16_t place = 0;
  std::string zip;
  std::string city;
  std::string state;
};

// One stretch of the route report: one route number, one state, one toll
// status, and what ends it (a junction's name, a described junction, or the
// leg's destination place).
struct Stretch {
  std::string route;      // "I-76", "US-22", "Local"
  std::string state;      // abbreviation
  int32_t miles = 0;      // tenths
  double hours = 0;       // drive time, when the tree has the speeds (lane_drive_times)
  bool toll = false;
  std::string end;        // "HARRISBURG PA", "PA/OH State Line", "Toll Barrier PA"
  uint16_t end_place = 0; // the destination place when the stretch ends the leg
};

struct LaneLeg {
  uint16_t from = 0;
  uint16_t to = 0;
  int32_t miles = 0;      // tenths
  double hours = 0;
};

// A leg's path through the network: its edges in travel order, each with the
// node it begins at, and the node it ends at.
struct LegPath {
  std::vector<PathStep> steps;
  uint16_t last_node = 0;
};

// What a lane routes to. message is 0 for a route, else the operator message
// code that refused it (9: a stop the network does not reach).
struct LaneResult {
  int16_t message = 0;
  int32_t miles = 0;                       // tenths, the trip total
  double hours = 0;                        // drive time, when asked for and installed
  bool timed = false;                      // hours are given (trip, legs, stretches)
  std::vector<LaneLeg> legs;
  std::array<int32_t, 98> state_miles{};   // toll-free of state s at s, toll at 49 + s
  std::vector<Stretch> stretches;          // when asked for
  std::vector<LegPath> paths;              // each leg's path, when asked for
  bool stopped = false;                    // options.stop was set before the last leg
};

struct LaneOptions {
  bool stretches = false;
  bool paths = false;
  bool hours = false;   // drive time of the trip, its legs and (with stretches) its stretches
  bool avoid_tolls = false;   // the route of the fewest toll miles (search_context.h)
  // Set by the caller when the lane is no longer wanted (its client left,
  // its time ran out): looked at before each leg.
  const std::atomic<bool>* stop = nullptr;
};

// Loads the place files and both networks of the installed tree whose program
// directory is data_dir (the directory that holds wayline and its data; the
// drive root is its parent). A missing or damaged file ends the process with
// the routing program's fatal error texts. Call once, before any other call.
void open_lane_engine(const std::string& data_dir);

// The place of a stop text as the batch job looks it up (no pick list); 0
// with the operator message code in *message when it is not found.
uint16_t lookup_stop(std::string_view text, int16_t* message);

// Routes the lane of count places (1-64, none 0) on the network of type.
LaneResult route_lane(RouteType type, const uint16_t* stops, int count,
                      const LaneOptions& options);

// The miles and hours from every source to every destination, each cell
// the miles the batch job gives a record of those two places: one tree per
// source, swept over the hierarchy (with avoid_tolls, the tree of the fewest
// toll miles, a plain search), its routes read for their miles alone as the
// batch job reads them, and timed along the way.
struct MatrixOptions {
  bool avoid_tolls = false;
  bool hours = false;                        // drive time of each cell, when installed
  int threads = 1;                           // the calling thread and threads - 1 helpers
  const std::atomic<bool>* stop = nullptr;   // looked at before each source
};
struct MatrixResult {
  int16_t message = 0;   // kNetworkNotAvailable when the type is not offered
  bool stopped = false;
  bool timed = false;   // hours are given
  size_t sources = 0, destinations = 0;
  // Row by source, sources x destinations: tenths of a mile, kNoMatrixRoute
  // where the network gives no route; hundredths of an hour; toll tenths as
  // the state miles count them (with avoid_tolls).
  std::vector<int32_t> miles;
  std::vector<int32_t> hours;
  std::vector<int32_t> toll_miles;
};
constexpr int32_t kNoMatrixRoute = -1;
MatrixResult route_matrix(RouteType type, const std::vector<uint16_t>& sources,
                          const std::vector<uint16_t>& destinations, const MatrixOptions& options);

// Whether the installed configuration offers the network of type; a lane on
// one it does not is refused with operator message 11.
bool network_available(RouteType type);
// The tables of the network of type as the batch job routes on them (without
// route numbers), for the batch engine (batch/batch_engine.h).
const NetworkTables* lane_network(RouteType type);

// Search contexts for a batch on the network of type, for the batch engine
// (BatchRouting::contexts): the calling thread's own first, then count - 1
// lent to its helper threads (for either network). The lent ones are made on
// first use and kept, given back when the lease ends, so a batch allocates no
// search arrays. A context holds about 0.6 MB once it has swept trees, and
// more once it has timed a matrix's trees (0.2 MB: its routes' miles by
// speed class) and found routes of the fewest toll miles (0.2 MB of keys and
// a heap of at most one entry a link, 0.9 MB).
class LaneContexts {
 public:
  LaneContexts(RouteType type, int count);
  ~LaneContexts();
  LaneContexts(const LaneContexts&) = delete;
  LaneContexts& operator=(const LaneContexts&) = delete;
  SearchContext* const* data() const { return contexts_.data(); }

 private:
  std::vector<SearchContext*> contexts_;
};

// Gives the memory a large batch left free back to the host.
void release_batch_memory();

// The label of a place split into its parts.
PlaceName place_name(uint16_t place);
// The state abbreviation of a state index 0-48.
std::string state_name(int16_t state);

// The place lookup with its pick list: for a prefix entry (a zip code of 2-4
// digits, digits with "*", or a name with "*" and a state) every place the pick
// list would offer, for an exact entry the one place. Empty with the operator
// message code in *message when nothing is found.
std::vector<uint16_t> lookup_places(std::string_view text, int16_t* message);

// The node count of the loaded networks.
int32_t lane_engine_nodes();
// Whether the installed tree has the speed classes of drive time
// (routing/drive_time.h); without them lanes are routed without hours.
bool lane_drive_times();
