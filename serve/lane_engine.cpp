// The mileage service's engine over the routing program's tables.
//
// Both networks are loaded once, one after the other, and kept as two sets
// of tables, each with its hierarchy; each worker thread has a search
// context of its own (its per-node arrays), so lanes are routed side by side. The
// lookups report their operator messages per call and the stretches are
// composed from tables held in memory, into a sink of the request's own, so
// nothing is shared but the read-only tables and no request waits for
// another.
#include "serve/lane_engine.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/startup.h"
#include "base/messages.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/system.h"
#include "routing/drive_time.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "routing/search_context.h"

namespace {


// Each network with its route numbers (for the stretches) and without them:
// the batch job routes and accounts without, so its state miles come so.
NetworkTables full_tables[2];
NetworkTables bare_tables[2];
// The speed classes of drive time; empty when the tree has none.
DriveSpeeds drive_speeds;
bool drive_loaded = false;

int network_index(RouteType type) { return type == RouteType::shortest ? 1 : 0; }

// A worker thread's search context, made on first use, for either network:
// it holds no tree from one call to the next (lanes of two stops are found
// by point-to-point queries), so it takes the tables of each call's network.
struct WorkerSearch {
  SearchContext context;
  StateMileage mileage{};
  bool ready = false;

  ~WorkerSearch() {
    if (ready) free_search_context(context);
  }
};
thread_local WorkerSearch worker;

// Points a context at a network's tables; a tree it held was the other's.
void use_network(SearchContext& context, int network) {
  if (context.tables == &bare_tables[network]) return;
  context.tables = &bare_tables[network];
  context.tree_origin = 0;
}

SearchContext& context_for(RouteType type) {
  if (!worker.ready) {
    alloc_search_context(worker.context, &worker.mileage);
    worker.ready = true;
  }
  use_network(worker.context, network_index(type));
  return worker.context;
}

// Heaps the service's threads share: each thread holding a heap of its own
// would keep the peak of the largest batch it served.
constexpr int kServiceHeaps = 2;

// The contexts lent to helper threads, free for the next lease; their
// arrays are freed when the program ends.
struct LentContext {
  SearchContext context;
  ~LentContext() { free_search_context(context); }
};
std::mutex lent_lock;
std::vector<std::unique_ptr<LentContext>> lent_made;   // every one made
std::vector<SearchContext*> lent_free;
StateMileage lent_mileage;   // where a lent context's miles go between batches

bool type_allowed(RouteType type) {
  return type == RouteType::shortest ? program.route_type_setting >= 0
                                     : program.route_type_setting <= 0;
}

std::string trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Runs of blanks inside a text become one blank.
std::string collapsed(std::string_view text) {
  std::string out;
  for (char c : trimmed(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

// The paths accounted while it is the thread's sink, copied (the search
// reuses its path buffer).
struct PathCollector {
  std::vector<PathStep> steps;
  AccountedPath path{};
  bool seen = false;

  static void on_path(void* self, const AccountedPath& path) {
    auto* c = static_cast<PathCollector*>(self);
    c->steps.assign(path.steps, path.steps + path.count);
    c->path = path;
    c->path.steps = c->steps.data();
    c->seen = true;
  }
};

// Where a path's leg records go as stretches, with the path they cover.
struct StretchCollector {
  std::vector<Stretch>* stretches;
  const AccountedPath* path;
  const NetworkTables* tables;
};

void on_stretch(void* self, const char* record, uint16_t miles, const StretchSpan& span) {
  const auto* collector = static_cast<const StretchCollector*>(self);
  std::vector<Stretch>* stretches = collector->stretches;
  Stretch s;
  s.state = trimmed(std::string_view(record + 2, 2));
  s.toll = record[6] == '$';
  s.route = trimmed(std::string_view(record + 8, 8));
  s.miles = miles;
  s.end = collapsed(std::string_view(record + 26, 21));
  if (drive_loaded)
    s.hours = drive_hours(
        stretch_class_miles(drive_speeds, *collector->tables, *collector->path, span),
        drive_speeds);
  stretches->push_back(std::move(s));
}

// The stretches of a leg's path as the route report gives them, with the
// route numbers: the path accounted once more, its miles kept apart.
void add_stretches(RouteType type, const AccountedPath& path, uint16_t destination,
                   LaneResult& result) {
  StateMileage scratch{};
  const NetworkTables& tables = full_tables[network_index(type)];
  StretchCollector collector{&result.stretches, &path, &tables};
  LegRecordSink sink{&on_stretch, nullptr, &collector};
  const size_t before = result.stretches.size();
  account_path(path.steps, path.count, path.last_node, path.start_place, path.start_access,
               path.destination_place, path.end_access, path.base, path.variant, scratch, tables,
               &sink);
  if (result.stretches.size() > before) result.stretches.back().end_place = destination;
}

void add_path(const AccountedPath& path, std::vector<LegPath>& paths) {
  paths.push_back(
      LegPath{std::vector<PathStep>(path.steps, path.steps + path.count), path.last_node});
}

// The legs of a lane, as the batch job routes a record: two stops by the
// route the origin's tree gives (found by a point-to-point query), more leg
// by leg, and accounted as the batch job does, without route numbers.
LaneResult route_on_worker(RouteType type, const uint16_t* stops, int count,
                           const LaneOptions& options) {
  LaneResult result;
  if (!type_allowed(type)) {
    result.message = kNetworkNotAvailable;
    return result;
  }
  SearchContext& context = context_for(type);
  PathCollector collector;
  LegRecordSink sink{nullptr, &PathCollector::on_path, &collector};
  const bool timed = options.hours && drive_loaded;
  const bool paths = options.stretches || options.paths || timed;
  set_avoid_tolls(context, options.avoid_tolls);
  ClassMiles trip_class_miles;
  worker.mileage = StateMileage{};
  context.message = 0;
  int32_t trip = 0;
  for (int k = 1; k < count; ++k) {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
      result.stopped = true;
      return result;
    }
    collector.seen = false;
    uint16_t leg;
    {
      const ScopedLegRecords scope(paths ? &sink : nullptr, context);
      if (count == 2) {
        leg = route_from_origin(context, stops[0], stops[1], 0);
      } else {
        leg = route_leg(context, stops[k - 1], stops[k], trip);
      }
    }
    trip += leg;
    result.legs.push_back(LaneLeg{stops[k - 1], stops[k], leg, 0});
    if (collector.seen && timed) {
      const ClassMiles leg_class_miles = path_class_miles(drive_speeds, *context.tables,
                                                          collector.path);
      result.legs.back().hours = drive_hours(leg_class_miles, drive_speeds);
      trip_class_miles += leg_class_miles;
    }
    if (collector.seen && options.stretches) add_stretches(type, collector.path, stops[k], result);
    if (collector.seen && options.paths) add_path(collector.path, result.paths);
  }
  result.miles = trip;
  if (timed) {
    result.timed = true;
    result.hours = drive_hours(trip_class_miles, drive_speeds);
  }
  for (int i = 0; i < 98; ++i) result.state_miles[i] = worker.mileage.miles[i];
  if (context.message == kInvalidStopInList) result.message = kInvalidStopInList;
  return result;
}

uint16_t lookup_text(std::string_view text, int16_t* message) {
  // A stop is at most a record's length; find_place works in place.
  char buffer[kRecordBufferSize];
  const size_t length = text.size() < size_t{kMaxRecordText} ? text.size() : kMaxRecordText;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  // A zero byte inside the text would cut it short: refuse it as the lookup
  // refuses any text it cannot read as a place.
  int16_t reported = 0;
  const uint16_t place = std::memchr(text.data(), '\0', text.size()) == nullptr &&
                                 text.size() <= size_t{kMaxRecordText}
                             ? find_place(buffer, &reported)
                             : 0;
  *message = place != 0 ? 0 : (reported != 0 ? reported : kCityNotFound);
  return place;
}

}  // namespace

void open_lane_engine(const std::string& data_dir) {
  platform::share_heaps(kServiceHeaps);
  char resolved[PATH_MAX];
  std::string dir = realpath(data_dir.c_str(), resolved) != nullptr ? resolved : data_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // "\wayline\..." names the data directory on the drive: its parent is the root.
  const size_t slash = dir.find_last_of('/');
  const std::string root = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  setenv("WAYLINE_DRIVE", root.c_str(), 1);

  reset_program_state();
  program.batch_mode = 1;   // no pick list, no progress line, fatal errors do not wait
  set_program_location(dir + "/");
  read_configuration();
  program.edition = 1;
  open_run_files();
  const char* names[2] = {"service", "shortest"};
  for (int i = 0; i < 2; ++i) {
    std::strcpy(program.network_name, names[i]);
    network = NetworkTables{};   // the other network's tables stay where they are
    load_network(127);
    full_tables[i] = network;
    bare_tables[i] = network;
    bare_tables[i].edge_route = nullptr;
  }
  drive_loaded = read_drive_speeds(dir + "/" + kSpeedClassFile, link_count() / 2, &drive_speeds);
}

uint16_t lookup_stop(std::string_view text, int16_t* message) {
  return lookup_text(text, message);
}

bool network_available(RouteType type) { return type_allowed(type); }

const NetworkTables* lane_network(RouteType type) { return &bare_tables[network_index(type)]; }

LaneResult route_lane(RouteType type, const uint16_t* stops, int count,
                      const LaneOptions& options) {
  return route_on_worker(type, stops, count, options);
}

PlaceName place_name(uint16_t place) {
  char label[kPlaceLabelSize + 1];
  read_place_record(place, label);
  PlaceName name;
  name.place = place;
  if (std::strlen(label) < static_cast<size_t>(kPlaceLabelSize)) return name;
  name.zip = trimmed(std::string_view(label, 5));
  name.city = trimmed(std::string_view(label + 6, 13));
  name.state = trimmed(std::string_view(label + 20, 2));
  return name;
}

std::string state_name(int16_t state) {
  char abbreviation[3];
  return trimmed(state_abbreviation(state, abbreviation));
}

std::vector<uint16_t> lookup_places(std::string_view text, int16_t* message) {
  std::vector<uint16_t> found;
  const std::string entry = trimmed(text);
  const bool zip = entry.size() >= 2 && entry[0] >= '0' && entry[0] <= '9' && entry[1] >= '0' &&
                   entry[1] <= '9';
  const size_t star = entry.find('*');
  *message = 0;
  if (zip && (star == std::string::npos ? entry.size() < 5 : star < 5)) {
    // 2-4 digits, with or without a star: the zip codes that begin with them.
    const std::string digits = entry.substr(0, star == std::string::npos ? entry.size() : star);
    if (digits.size() >= 2) {
      uint16_t numbers[1000];
      // Each place once, as the pick list shows them.
      const int16_t count = keep_first_of_each(numbers,
                                               zip_prefix_candidates(digits.c_str(), numbers));
      found.assign(numbers, numbers + count);
      if (count == 0) *message = kNoMatchingZips;
      return found;
    }
  } else if (!zip && star != std::string::npos && entry.size() <= size_t{kMaxRecordText} &&
             entry.find('\0') == std::string::npos) {
    int32_t first = -1;
    int16_t count = 0;
    int16_t reported = 0;
    if (name_prefix_matches(entry.c_str(), &first, &count, &reported)) {
      for (int16_t i = 0; i < count; ++i) found.push_back(static_cast<uint16_t>(first + 1 + i));
      return found;
    }
    // An entry that begins with "*" is not found and records no message.
    *message = reported != 0 ? reported : kNoMatchingNames;
    return found;
  }
  const uint16_t place = lookup_text(entry, message);
  if (place != 0) found.push_back(place);
  return found;
}

int32_t lane_engine_nodes() { return node_count(); }

bool lane_drive_times() { return drive_loaded; }

LaneContexts::LaneContexts(RouteType type, int count) {
  contexts_.push_back(&context_for(type));
  const std::lock_guard<std::mutex> hold(lent_lock);
  for (int i = 1; i < count; ++i) {
    if (lent_free.empty()) {
      lent_made.push_back(std::make_unique<LentContext>());
      alloc_search_context(lent_made.back()->context, &lent_mileage);
      lent_free.push_back(&lent_made.back()->context);
    }
    SearchContext* context = lent_free.back();
    lent_free.pop_back();
    use_network(*context, network_index(type));
    contexts_.push_back(context);
  }
}

LaneContexts::~LaneContexts() {
  const std::lock_guard<std::mutex> hold(lent_lock);
  for (size_t i = 1; i < contexts_.size(); ++i) lent_free.push_back(contexts_[i]);
}

void release_batch_memory() { platform::return_free_memory(); }

namespace {

// The rows of the sources s with s % count == t, on context.
void matrix_share(SearchContext& context, const std::vector<uint16_t>& sources,
                  const std::vector<uint16_t>& destinations, const MatrixOptions& options, size_t t,
                  size_t count, MatrixResult& result, std::atomic<bool>& stopped) {
  StateMileage mileage{};
  StateMileage* given = context.mileage;
  context.mileage = &mileage;
  set_avoid_tolls(context, options.avoid_tolls);
  // The tree steps time the routes only when the tree is built so.
  context.tree_origin = 0;
  context.edge_class = result.timed ? drive_speeds.edge_class.data() : nullptr;
  const size_t width = destinations.size();
  for (size_t i = t; i < sources.size(); i += count) {
    if (stopped.load(std::memory_order_relaxed) ||
        (options.stop != nullptr && options.stop->load(std::memory_order_relaxed))) {
      stopped.store(true, std::memory_order_relaxed);
      break;
    }
    build_origin_tree(context, sources[i]);
    for (size_t j = 0; j < width; ++j) {
      context.message = 0;
      ClassMiles classes;
      const uint16_t miles = tree_route_miles(context, destinations[j],
                                              result.timed ? &classes : nullptr);
      const size_t cell = i * width + j;
      if (context.message == kInvalidStopInList) {
        result.miles[cell] = kNoMatrixRoute;
        continue;
      }
      result.miles[cell] = miles;
      if (result.timed)
        result.hours[cell] = static_cast<int32_t>(
            std::lround(drive_hours(classes, drive_speeds) * 100));
      if (options.avoid_tolls) {
        uint32_t toll = 0;
        for (int e = kTollStateOffset; e < 2 * kTollStateOffset; ++e) {
          toll += mileage.miles[e];
          mileage.miles[e] = 0;
        }
        result.toll_miles[cell] = static_cast<int32_t>(toll);
      }
    }
    mileage = StateMileage{};
  }
  context.edge_class = nullptr;
  context.tree_origin = 0;
  context.mileage = given;
}

}   // namespace

MatrixResult route_matrix(RouteType type, const std::vector<uint16_t>& sources,
                          const std::vector<uint16_t>& destinations, const MatrixOptions& options) {
  MatrixResult result;
  if (!type_allowed(type)) {
    result.message = kNetworkNotAvailable;
    return result;
  }
  result.sources = sources.size();
  result.destinations = destinations.size();
  result.timed = options.hours && drive_loaded;
  const size_t cells = sources.size() * destinations.size();
  result.miles.assign(cells, kNoMatrixRoute);
  if (result.timed) result.hours.assign(cells, 0);
  if (options.avoid_tolls) result.toll_miles.assign(cells, 0);
  size_t threads = options.threads < 1 ? 1 : static_cast<size_t>(options.threads);
  if (threads > sources.size()) threads = sources.size() < 1 ? 1 : sources.size();
  const LaneContexts contexts(type, static_cast<int>(threads));
  std::atomic<bool> stopped{false};
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t)
    helpers.emplace_back(matrix_share, std::ref(*contexts.data()[t]), std::cref(sources),
                         std::cref(destinations), std::cref(options), t, threads, std::ref(result),
                         std::ref(stopped));
  matrix_share(*contexts.data()[0], sources, destinations, options, 0, threads, result, stopped);
  for (std::thread& helper : helpers) helper.join();
  result.stopped = stopped.load();
  return result;
}
