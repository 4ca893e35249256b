// The working state of one route search: its per-node arrays, the path it
// hands to the leg accounting, the origin whose tree the arrays hold, where
// its legs add their miles and the operator message it recorded.
//
// A search uses nothing else that it writes, so searches on different
// contexts may run at the same time on different threads (the network and
// place tables are only read). The interactive program and the single-record
// operations use the one default context, whose legs add to the program's
// state_mileage and whose messages go to set_message.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "routing/drive_time.h"
#include "routing/hierarchy.h"
#include "routing/legs.h"
#include "routing/network.h"

// One node's entry in a search, all that the scan of a link into it
// touches, side by side (meanings in route_search.cpp).
struct SearchNode {
  // The label and its miles as one number, label x 2^16 + miles: the
  // lexicographic order of (cost, miles) is the order of the keys. A path's
  // miles never exceed its cost (no edge is longer than its cost, an access
  // leg costs twice its miles), so a label's miles fit in the low 16 bits.
  uint32_t key;
  int16_t queue_next;
  // The link that reached this node on that path (it leaves the node before,
  // NetworkTables::link_from), or kSeeded for a node seeded from a place.
  uint16_t pred_link;

  // No link has this number (a network has at most 65535 links, 0-65534).
  static constexpr uint16_t kSeeded = 0xFFFF;

  // A key formed in 64 bits, as the search compares them: with a cost
  // beyond a stored label's, a carry out of the miles cannot make it look
  // cheaper.
  static constexpr uint64_t key_of(uint32_t cost, uint32_t miles) {
    return (uint64_t{cost} << 16) + miles;
  }
  // Cost of the best path found so far from the seed place (see UNREACHED).
  uint16_t label() const { return static_cast<uint16_t>(key >> 16); }
  // Miles (tenths) of that path, access offsets included. Only compared
  // when two paths cost the same: the one with fewer miles stays, so a trip
  // has one mileage whichever end a search starts from.
  uint32_t label_miles() const { return key & 0xFFFFu; }
  bool seeded() const { return pred_link == kSeeded; }
};

// A node's part in the route its tree gives it, worked out once per tree
// for routes whose miles alone are wanted (route_search.cpp).
struct TreeStep {
  uint16_t tree;        // the tree it belongs to: SearchContext::tree_number's low 16 bits
  uint16_t link;        // its link back, or kStartLink at a start
  uint16_t anchor;      // where the run of roads of its last road's state code begins
  uint16_t run_miles;   // miles of that run up to it (at a start: its access)
  int16_t code;         // state code of its last road (at a start: the place's state)
  static constexpr uint16_t kStartLink = 0xFFFF;
  static constexpr uint16_t kNoAnchor = 0xFFFF;
  static constexpr uint16_t kInWalk = 0xFFFE;   // as anchor: being worked out
};

// A node's tree route's miles by speed class (drive_time.h), its start's
// access as local road, its end's not.
struct ClassMiles16 {
  uint16_t tenths[kSpeedClassCount];
};

struct SearchContext {
  int32_t nodes = 0;                 // N the arrays hold; 0 before they exist
  SearchNode* node = nullptr;        // N entries, made when the plain search first runs
  PathStep* path = nullptr;          // N steps: a path has fewer edges than nodes
  uint16_t tree_origin = 0;          // the place whose tree the arrays hold, or 0
  StateMileage* mileage = nullptr;   // each leg's miles per state are added here
  int16_t message = 0;               // last operator message of a search, 0 none
  // Where the searches hand each path's leg records and the path itself:
  // null, so nothing but miles, unless the context routes for a route report
  // or for the mileage service. Set it with ScopedLegRecords.
  LegRecordSink* records = nullptr;
  // The network searched: the loaded one, or another set of tables of the
  // same N (the mileage service holds both networks at once). When the
  // tables have a hierarchy, trees are swept and legs found over it; the
  // routes are the same (route_search.h).
  const NetworkTables* tables = &network;
  HierarchyWork work{};                 // the queries' working space, made on first use
  std::vector<uint16_t> query_path{};   // the nodes of a query's cheapest path
  TreeStep* tree_steps = nullptr;       // N, made on first use
  uint32_t tree_number = 0;             // counts the trees built (never 0 in 16 bits)
  std::vector<std::pair<uint16_t, int32_t>> tree_walk{};
  bool tree_swept = false;   // the tree's keys are in `work`, not in `node`
  // Routes of the fewest toll miles: with avoid_tolls set, every route and
  // tree of the context is the cheapest of those whose toll roads are the
  // fewest miles (a toll-free one wherever there is one), found by a plain
  // search on wide keys (toll_keys); the hierarchy, contracted on the costs
  // alone, cannot give them. Set it with set_avoid_tolls.
  bool avoid_tolls = false;
  bool tree_tolls = false;         // the tree held is one of fewest toll miles
  uint64_t* toll_keys = nullptr;   // N, made on first use (route_search.cpp)
  std::vector<std::pair<uint64_t, uint16_t>> toll_heap{};
  // With edge_class set (the speed class of each edge, drive_time.h), the
  // tree steps also sum each route's miles by class, so that a tree's routes
  // are timed as they are read (tree_route_miles). Set before a tree is built.
  const uint8_t* edge_class = nullptr;
  ClassMiles16* tree_classes = nullptr;   // N, made on first use
};

extern SearchContext default_search;

// Hands sink to the searches of context while it lives.
class ScopedLegRecords {
 public:
  explicit ScopedLegRecords(LegRecordSink* sink, SearchContext& context = default_search)
      : context_(context), before_(context.records) {
    context.records = sink;
  }
  ~ScopedLegRecords() { context_.records = before_; }
  ScopedLegRecords(const ScopedLegRecords&) = delete;
  ScopedLegRecords& operator=(const ScopedLegRecords&) = delete;

 private:
  SearchContext& context_;
  LegRecordSink* before_;
};

// Makes the context's arrays for the loaded network's N nodes (once; nothing
// while N is 0) and points its miles at mileage. Fatal error 1 when memory
// is short.
void alloc_search_context(SearchContext& context, StateMileage* mileage);
// Makes the context's routes those of the fewest toll miles, or the usual
// ones again; forgets its tree when that changes.
void set_avoid_tolls(SearchContext& context, bool avoid);
// Frees the context's arrays and forgets its tree.
void free_search_context(SearchContext& context);
