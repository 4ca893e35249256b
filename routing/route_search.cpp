// The route search: a label-correcting search with a double-ended queue
// (D'Esopo-Pape) over the loaded network's 16-bit costs.
//
// The node entries of the search context (search_context.h), during and
// after a search:
//   label          cost of the best path found so far from the seed place,
//                  UNREACHED, or in route_leg above it: a target not yet reached
//   label_miles    miles (tenths) of that path, access offsets included; 0
//                  while the label is not a path's
//   pred_link      link that reached v on that path, leaving the node before
//                  it (link_from); kSeeded for a node seeded from a place,
//                  whose access offset is that of the pair whose key it holds.
//                  No route follows it: a route's path is read from the keys
//                  (tree_link_back), and the queries over a hierarchy leave
//                  it unset
//   queue_next     -1 never queued (also the last node of the queue), v itself
//                  scanned and out of the queue, else the next node in it
//
// Label and miles are kept as one key, label x 2^16 + miles, so that one
// comparison of keys orders paths by cost and then by miles. A label that is
// not a path's (UNREACHED or a target mark) has miles 0, so only a cheaper
// path beats it, never one of equal cost.
//
// Between paths of equal cost the one with fewer miles wins, in the
// relaxation, the seeding, the bound and the choice of the access pair: the
// cheapest route of fewest miles is one figure whichever end a search starts
// from, so a trip has one mileage however it is asked for. Only where cost
// and miles are both equal does the queue discipline decide a leg's path,
// so it is kept exactly: seeds go to the front, a node never queued goes to
// the back, a node that has been scanned before goes directly behind the
// node being scanned. A tree's paths do not depend on it: they are read from
// the keys by one fixed rule (route_search.h), so that a tree searched here
// and one swept over a hierarchy (hierarchy.h) give the same routes. A leg's
// path is the one its start's tree would give (route_search.h): read by the
// same rule from keys found from the start, by a query over the hierarchy or
// by a search bounded by the best route found, which finds the exact key of
// every node no dearer than that route (every node the rule looks at).
//
// Keys are summed in 64 bits: with the data's costs (every route below
// UNREACHED) they equal the 16-bit sums, and a damaged cost can then never
// wrap a label round to a cheaper one and keep the search from ending.
#include "routing/route_search.h"

#include "base/messages.h"
#include "base/program_state.h"
#include "places/places.h"
#include "routing/hierarchy.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/search_context.h"
#include "storage/loader.h"

#include <algorithm>
#include <utility>
#include <vector>

SearchContext default_search{.mileage = &state_mileage};

namespace {

constexpr uint32_t kUnreachedKey = static_cast<uint32_t>(SearchNode::key_of(UNREACHED, 0));

// A complete route found by route_leg, as a key: paths that cannot beat it
// are cut off.
struct SearchBound {
  uint64_t key = kUnreachedKey;
};

// The links of the first n of a block of kLinkStepBlock, as a mask.
constexpr uint32_t kBlockLinks[kLinkStepBlock + 1] = {0x0, 0x1, 0x3, 0x7, 0xF};

struct SearchQueue {
  int16_t head = -1;
  int16_t back = -1;
};

// How a search's keys are formed and read. The usual keys (cost x 2^16 +
// miles) order paths by cost, then miles; the keys of the fewest toll miles
// hold toll tenths, cost and miles in fields of 21 bits each, highest first,
// so that they order paths by toll miles, then cost, then miles. A key is
// summed from its links' keys and the access pairs' keys, and compared whole.
constexpr uint64_t kNoRoute = ~uint64_t{0};
struct CostMetric {
  static uint64_t link_key(const NetworkTables& tables, uint32_t e) {
    return SearchNode::key_of(tables.link_steps[e].cost, tables.link_steps[e].length);
  }
  static uint64_t access_key(uint16_t offset) { return SearchNode::key_of(2u * offset, offset); }
  static bool reached(uint64_t key) { return key < kUnreachedKey; }
  static uint32_t miles(uint64_t key) { return static_cast<uint32_t>(key & 0xFFFFu); }
  // The order of the route that ends through an access pair of that offset
  // at a node of that key: by cost (below UNREACHED), then miles; kNoRoute
  // when it is none.
  static uint64_t route_order(uint64_t key, uint16_t offset) {
    const uint64_t cost = (key >> 16) + 2u * offset;
    const uint64_t miles = (key & 0xFFFFu) + offset;
    return cost < UNREACHED ? cost << 32 | miles : kNoRoute;
  }
};
struct TollMetric {
  static constexpr int kField = 21;
  static constexpr uint64_t kMask = (uint64_t{1} << kField) - 1;
  // A cost field at or beyond it is taken as no path: no field then carries
  // into the next, whatever a damaged network holds.
  static constexpr uint64_t kCostLimit = uint64_t{1} << (kField - 1);
  static uint64_t link_key(const NetworkTables& tables, uint32_t e) {
    const NetworkTables::LinkStep& step = tables.link_steps[e];
    const uint64_t toll = tables.edge_state[tables.link_edge[e]] >= kTollStateOffset ? step.length
                                                                                     : 0;
    return toll << (2 * kField) | uint64_t{step.cost} << kField | step.length;
  }
  static uint64_t access_key(uint16_t offset) { return uint64_t{2u * offset} << kField | offset; }
  static bool reached(uint64_t key) { return key != kNoRoute; }
  static uint32_t miles(uint64_t key) { return static_cast<uint32_t>(key & kMask); }
  static uint64_t cost(uint64_t key) { return key >> kField & kMask; }
  static uint64_t route_order(uint64_t key, uint16_t offset) {
    return reached(key) ? key + access_key(offset) : kNoRoute;
  }
};

// The plain search's arrays are made when it first runs: a context that
// routes over a hierarchy alone never needs them.
void clear_labels(SearchContext& context) {
  const int32_t n = context.nodes;
  if (context.node == nullptr)
    context.node = reinterpret_cast<SearchNode*>(
        far_alloc(static_cast<uint32_t>(n) * sizeof(SearchNode)));
  SearchNode* node = context.node;
  for (int32_t v = 0; v < n; ++v) {
    node[v].key = kUnreachedKey;
    node[v].queue_next = -1;
  }
}

// The default context's messages go to the program at once; another
// context keeps its last one for its caller.
void record_message(SearchContext& context, int16_t code) {
  if (&context == &default_search)
    set_message(code);
  else
    context.message = code;
}

// Puts the place's access nodes at the front of the queue, pairs in the order
// given; a node named twice is queued once and keeps the cheaper pair.
void seed_place(SearchContext& context, const PlaceAccess& access, const int (&order)[3],
                SearchQueue& queue) {
  for (int i : order) {
    if (access.node[i] == 0) continue;
    const int16_t n = static_cast<int16_t>(access.node[i] - 1);
    SearchNode& entry = context.node[n];
    const uint64_t key = SearchNode::key_of(2u * access.offset[i], access.offset[i]);
    if (key >= entry.key) continue;   // then key is below 64002 x 2^16
    if (entry.label() == UNREACHED) {
      entry.queue_next = queue.head;
      queue.head = n;
      if (queue.back == -1) queue.back = n;
    }
    entry.pred_link = SearchNode::kSeeded;
    entry.key = static_cast<uint32_t>(key);
  }
}

// Takes v, whose entry has just been given a cheaper path through u (the
// node being scanned), into the queue: a node never queued to the back, a
// node scanned before directly behind u, a node in the queue stays where it is.
inline void queue_improved(SearchNode* node, int16_t u, int16_t v, int16_t& back) {
  SearchNode& to = node[v];
  if (to.queue_next == -1) {
    if (v != back) {   // never queued: to the back
      node[back].queue_next = v;
      back = v;
    }
  } else if (to.queue_next == v) {   // scanned before: next in line
    to.queue_next = node[u].queue_next;
    node[u].queue_next = v;
    if (u == back) back = v;
  }
}

// Scans until the queue is empty. With bounded set (route_leg) a path is taken
// only when it costs no more than the bound, and a target reached for the
// first time sets the bound from the pairs of `targets` that name it.
//
// Without a bound the links of a node are taken four at a time: first the
// four comparisons with the far nodes' keys, side by side and without a
// branch, then, in link order, the links that gave a cheaper key. A later
// link can only find a key that is lower than before, so a link that did not
// beat the key at first cannot beat it later; one that did is compared again
// (two links of one node may lead to the same node). The links taken and
// their order are those of the plain scan, so the search is the same.
template <bool bounded>
void run_search(SearchContext& context, SearchQueue& queue, const PlaceAccess& targets,
                SearchBound bound) {
  const uint16_t* first_link = context.tables->first_link;
  const NetworkTables::LinkStep* link_steps = context.tables->link_steps;
  SearchNode* node = context.node;
  int16_t head = queue.head;
  int16_t back = queue.back;

  while (head != -1) {
    const int16_t u = head;
    const uint64_t du = node[u].key;
    if constexpr (bounded) {
      const uint16_t end = first_link[u + 1];
      for (uint16_t e = first_link[u]; e < end; ++e) {
        const NetworkTables::LinkStep step = link_steps[e];
        const int16_t v = static_cast<int16_t>(step.node);
        SearchNode& to = node[v];
        const uint64_t key = du + SearchNode::key_of(step.cost, step.length);
        if (key >= to.key) continue;
        // A path as dear as the bound is still taken: the route's own nodes
        // can cost as much as it, and the path rule needs their keys.
        if (key > bound.key) continue;
        if (to.label() > UNREACHED) {
          for (int i = 0; i < 3; ++i)
            if (targets.node[i] == static_cast<uint16_t>(v + 1))
              bound.key = key + SearchNode::key_of(2u * targets.offset[i], targets.offset[i]);
        }
        to.key = static_cast<uint32_t>(key);
        to.pred_link = e;
        queue_improved(node, u, v, back);
      }
    } else {
      // The node now behind u is most often the next one scanned: its links
      // are fetched while u's are compared.
      if (node[u].queue_next >= 0) __builtin_prefetch(link_steps + first_link[node[u].queue_next]);
      const uint32_t end = first_link[u + 1];
      for (uint32_t first = first_link[u]; first < end; first += kLinkStepBlock) {
        const NetworkTables::LinkStep* step = link_steps + first;
        uint32_t cheaper = 0;
        for (uint32_t i = 0; i < kLinkStepBlock; ++i)
          cheaper |= static_cast<uint32_t>(du + SearchNode::key_of(step[i].cost, step[i].length) <
                                           node[step[i].node].key)
                     << i;
        // Links past the node's last belong to the next nodes (or are the
        // padding after the last link).
        cheaper &= kBlockLinks[end - first < kLinkStepBlock ? end - first : kLinkStepBlock];
        while (cheaper != 0) {
          const uint32_t i = static_cast<uint32_t>(__builtin_ctz(cheaper));
          cheaper &= cheaper - 1;
          const int16_t v = static_cast<int16_t>(step[i].node);
          SearchNode& to = node[v];
          const uint64_t key = du + SearchNode::key_of(step[i].cost, step[i].length);
          if (key >= to.key) continue;
          to.key = static_cast<uint32_t>(key);
          to.pred_link = static_cast<uint16_t>(first + i);
          queue_improved(node, u, v, back);
        }
      }
    }
    head = node[u].queue_next;
    node[u].queue_next = u;
    if (head == -1) back = -1;
  }
  queue.head = head;
  queue.back = back;
}

// The pair of `access` that seeds node n with `key`, or -1 (pairs that give
// one node different offsets give it different keys).
template <class Metric>
int seed_pair(const PlaceAccess& access, int16_t n, uint64_t key) {
  for (int i = 0; i < 3; ++i)
    if (access.node[i] == static_cast<uint16_t>(n + 1) &&
        Metric::access_key(access.offset[i]) == key)
      return i;
  return -1;
}

// The access offset of the pair of `access` that seeded node n, whose key is
// the one that pair gave it.
template <class Metric>
uint16_t seed_offset(const PlaceAccess& access, int16_t n, uint64_t key) {
  const int pair = seed_pair<Metric>(access, n, key);
  return pair < 0 ? 0 : access.offset[pair];
}

// The keys a route is read from: those of the context's node entries (a
// plain search), of a swept tree, or of a query that works them out as they
// are asked for.
// Before the path to node n is read, prepare(n) may work out what it needs.
struct NodeKeys {
  using Metric = CostMetric;
  const SearchNode* node;
  uint32_t operator()(int16_t v) const { return node[v].key; }
  void prepare(int16_t) const {}
};
struct SweptKeys {
  using Metric = CostMetric;
  const NetworkHierarchy* hierarchy;
  const HierarchyWork* work;
  uint32_t operator()(int16_t v) const {
    return swept_key(*hierarchy, *work, static_cast<uint16_t>(v));
  }
  void prepare(int16_t) const {}
};
// The keys of a query are worked out as they are asked for; the nodes of one
// cheapest path to n get theirs at once (they are most of what the rule
// asks for), so only the roads that leave the path before its own road back
// need keys of their own.
struct QueryKeys {
  using Metric = CostMetric;
  const NetworkHierarchy* hierarchy;
  HierarchyWork* work;
  std::vector<uint16_t>* nodes;
  uint32_t operator()(int16_t v) const {
    return hierarchy_key(*hierarchy, *work, static_cast<uint16_t>(v));
  }
  void prepare(int16_t n) const {
    hierarchy_path(*hierarchy, *work, static_cast<uint16_t>(n), *nodes);
  }
};
// The keys of the fewest toll miles (toll_search).
struct TollKeys {
  using Metric = TollMetric;
  const uint64_t* key;
  uint64_t operator()(int16_t v) const { return key[v]; }
  void prepare(int16_t) const {}
};

// The pair of a place whose node gives the cheapest route: smallest
// label + 2 x offset below UNREACHED, of those the fewest miles (with the
// keys of fewest toll miles, the fewest toll miles first), the earlier pair
// when they are equal; -1 when no pair's node was reached.
template <class Keys>
int choose_pair(const Keys& keys, const PlaceAccess& access) {
  int best = -1;
  uint64_t best_order = kNoRoute;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    const uint64_t order = Keys::Metric::route_order(keys(static_cast<int16_t>(access.node[i] - 1)),
                                                     access.offset[i]);
    if (order != kNoRoute && (best < 0 || order < best_order)) {
      best_order = order;
      best = i;
    }
  }
  return best;
}

// The place's access nodes with the keys of their pairs, as seeds: a node
// named twice keeps the cheaper pair (the first of equal ones). The count.
int place_seeds(const PlaceAccess& access, uint16_t (&node)[3], uint32_t (&key)[3]) {
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(access.node[i] - 1);
    const uint32_t k = static_cast<uint32_t>(
        SearchNode::key_of(2u * access.offset[i], access.offset[i]));
    int at = 0;
    while (at < count && node[at] != n) ++at;
    if (at == count) {
      node[count] = n;
      key[count++] = k;
    } else if (k < key[at]) {
      key[at] = k;
    }
  }
  return count;
}

// Begins the context's query over the hierarchy from the place's access.
void begin_from_place(const NetworkHierarchy& hierarchy, SearchContext& context,
                      const PlaceAccess& access) {
  uint16_t seed_node[3];
  uint32_t seed_key[3];
  const int count = place_seeds(access, seed_node, seed_key);
  hierarchy_begin(hierarchy, context.work, seed_node, seed_key, count);
}

const NetworkHierarchy* usable_hierarchy(SearchContext& context) {
  const NetworkHierarchy* hierarchy = context.tables->hierarchy;
  if (hierarchy == nullptr || hierarchy->nodes != context.nodes) return nullptr;
  alloc_hierarchy_work(context.work, context.nodes);
  return hierarchy;
}

// The keys of the fewest toll miles from the origin place into the
// context's toll_keys: Dijkstra's search with a binary heap on the wide keys
// (TollMetric). Without targets it labels the whole network (a tree); with
// them it ends once every node no dearer than the best route found to them
// has its key, every node the path rule looks at.
void toll_search(SearchContext& context, const PlaceAccess& origin, const PlaceAccess* targets) {
  const NetworkTables& tables = *context.tables;
  const int32_t n = context.nodes;
  if (context.toll_keys == nullptr)
    context.toll_keys = reinterpret_cast<uint64_t*>(
        far_alloc(static_cast<uint32_t>(n) * sizeof(uint64_t)));
  uint64_t* key = context.toll_keys;
  std::fill(key, key + n, kNoRoute);
  std::vector<std::pair<uint64_t, uint16_t>>& heap = context.toll_heap;
  heap.clear();
  const auto later = [](const std::pair<uint64_t, uint16_t>& a,
                        const std::pair<uint64_t, uint16_t>& b) { return a.first > b.first; };
  uint64_t bound = kNoRoute;
  const auto label = [&](uint16_t v, uint64_t k) {
    key[v] = k;
    heap.emplace_back(k, v);
    std::push_heap(heap.begin(), heap.end(), later);
    if (targets == nullptr) return;
    for (int i = 0; i < 3; ++i)
      if (targets->node[i] == v + 1)
        bound = std::min(bound, TollMetric::route_order(k, targets->offset[i]));
  };
  for (int i = 0; i < 3; ++i) {
    if (origin.node[i] == 0 || origin.node[i] > n) continue;
    const uint16_t v = static_cast<uint16_t>(origin.node[i] - 1);
    const uint64_t k = TollMetric::access_key(origin.offset[i]);
    if (k < key[v]) label(v, k);
  }
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const auto [k, u] = heap.back();
    heap.pop_back();
    if (k != key[u]) continue;   // a dearer entry left behind
    if (k > bound) break;
    for (uint32_t e = tables.first_link[u]; e < tables.first_link[u + 1]; ++e) {
      const uint64_t through = k + TollMetric::link_key(tables, e);
      const uint16_t v = tables.link_steps[e].node;
      if (TollMetric::cost(through) >= TollMetric::kCostLimit || through >= key[v]) continue;
      label(v, through);
    }
  }
}

}  // namespace

void alloc_search_context(SearchContext& context, StateMileage* mileage) {
  context.mileage = mileage;
  const int32_t n = program.node_count;
  if (n == 0 || context.nodes == n) return;
  free_search_context(context);
  context.mileage = mileage;
  context.path = reinterpret_cast<PathStep*>(far_alloc(static_cast<uint32_t>(n) * sizeof(PathStep)));
  context.nodes = n;
}

void set_avoid_tolls(SearchContext& context, bool avoid) {
  if (context.avoid_tolls == avoid) return;
  context.avoid_tolls = avoid;
  context.tree_origin = 0;
}

void free_search_context(SearchContext& context) {
  far_free(context.node);
  far_free(context.path);
  free_hierarchy_work(context.work);
  far_free(context.tree_steps);
  far_free(context.toll_keys);
  far_free(context.tree_classes);
  StateMileage* mileage = context.mileage;
  const NetworkTables* tables = context.tables;
  context = SearchContext{};
  context.mileage = mileage;
  context.tables = tables;
}

uint16_t build_origin_tree(SearchContext& context, uint16_t origin) {
  if (origin == context.tree_origin) return 0;
  context.tree_origin = origin;
  if (static_cast<uint16_t>(++context.tree_number) == 0) {   // the tree stamps start again
    if (context.tree_steps != nullptr)
      for (int32_t v = 0; v < context.nodes; ++v) context.tree_steps[v].tree = 0;
    ++context.tree_number;
  }
  const PlaceAccess access = read_place_access(origin);
  context.tree_tolls = context.avoid_tolls;
  if (context.avoid_tolls) {
    toll_search(context, access, nullptr);
    context.tree_swept = false;
    return 0;
  }
  if (const NetworkHierarchy* hierarchy = usable_hierarchy(context)) {
    begin_from_place(*hierarchy, context, access);
    hierarchy_sweep(*hierarchy, context.work);
    context.tree_swept = true;
    return 0;
  }
  clear_labels(context);
  SearchQueue queue;
  seed_place(context, access, {0, 1, 2}, queue);
  run_search<false>(context, queue, access, SearchBound{});
  context.tree_swept = false;
  return 0;
}

namespace {

// Whether v, of key `key`, is where a path of the origin's tree starts.
template <class Metric>
bool is_start(const PlaceAccess& origin, int16_t v, uint64_t key) {
  return seed_pair<Metric>(origin, v, key) >= 0;
}

template <class Keys>
int32_t link_back(const SearchContext& context, const Keys& keys, const PlaceAccess& origin,
                  int16_t v) {
  using Metric = typename Keys::Metric;
  const uint64_t key = keys(v);
  if (!Metric::reached(key)) return kNoTreeLink;
  if (is_start<Metric>(origin, v, key)) return kTreeStart;
  const NetworkTables& tables = *context.tables;
  const uint16_t* first_link = tables.first_link;
  const NetworkTables::LinkStep* steps = tables.link_steps;
  bool level = false;   // a link of key 0 to a node of the same key
  for (uint32_t e = first_link[v]; e < first_link[v + 1]; ++e) {
    const uint64_t step = Metric::link_key(tables, e);
    if (step > key || keys(static_cast<int16_t>(steps[e].node)) != key - step) continue;
    if (step != 0) return static_cast<int32_t>(e);
    level = true;
  }
  if (!level) return kNoTreeLink;
  // Only links of key 0 lead back: the first link on the fewest-links way,
  // over such links, to the nearest node of this key that is a start or has
  // a link of more than 0 back. Each step so comes nearer to that node.
  // first_step: for each node reached, v's link the way to it begins with;
  // -1 not reached, -2 v itself.
  std::vector<int32_t> first_step(static_cast<size_t>(context.nodes), -1);
  std::vector<int16_t> ring{v};
  first_step[static_cast<size_t>(v)] = -2;
  for (size_t at = 0; at < ring.size(); ++at) {
    const int16_t u = ring[at];
    for (uint32_t e = first_link[u]; e < first_link[u + 1]; ++e) {
      const int16_t w = static_cast<int16_t>(steps[e].node);
      if (steps[e].cost != 0 || steps[e].length != 0 || first_step[static_cast<size_t>(w)] != -1 ||
          keys(w) != key)
        continue;
      const int32_t via = u == v ? static_cast<int32_t>(e) : first_step[static_cast<size_t>(u)];
      first_step[static_cast<size_t>(w)] = via;
      ring.push_back(w);
      bool ends = is_start<Metric>(origin, w, key);
      for (uint32_t f = first_link[w]; f < first_link[w + 1] && !ends; ++f) {
        const uint64_t step = Metric::link_key(tables, f);
        ends = step != 0 && step <= key && keys(static_cast<int16_t>(steps[f].node)) == key - step;
      }
      if (ends) return via;
    }
  }
  return kNoTreeLink;
}

// The route from the place whose keys `keys` holds (origin, its access
// record) to destination, read from the keys and accounted as `variant`.
template <class Keys>
uint16_t route_on_keys(SearchContext& context, const Keys& keys, uint16_t origin_place,
                       const PlaceAccess& origin, uint16_t destination, int32_t base,
                       PathVariant variant) {
  const PlaceAccess access = read_place_access(destination);
  const int pair = choose_pair(keys, access);
  if (pair < 0) {
    record_message(context, kInvalidStopInList);
    return 0;
  }
  // Back from the destination's node to the origin's start node, then in
  // travel order: the edge into each node begins at the node before it.
  const NetworkTables& tables = *context.tables;
  const int16_t n = static_cast<int16_t>(access.node[pair] - 1);
  keys.prepare(n);
  int count = 0;
  int16_t s = n;
  for (;;) {
    const int32_t link = link_back(context, keys, origin, s);
    if (link == kTreeStart) break;
    if (link == kNoTreeLink || count == context.nodes - 1) {   // only a damaged network
      record_message(context, kInvalidStopInList);
      return 0;
    }
    const int16_t before = static_cast<int16_t>(tables.link_node[link]);
    context.path[count++] = {tables.link_edge[link], static_cast<uint16_t>(before)};
    s = before;
  }
  std::reverse(context.path, context.path + count);
  const uint16_t start_access = seed_offset<typename Keys::Metric>(origin, s, keys(s));
  const int32_t total = account_path(context.path, count, static_cast<uint16_t>(n), origin_place,
                                     start_access, destination, access.offset[pair], base, variant,
                                     *context.mileage, tables, context.records);
  return static_cast<uint16_t>(total);
}

// The route from `from` to `to` as from's tree gives it, accounted as
// `variant`: keys from a query over the hierarchy, or from a search from
// `from` bounded by the best route to `to` found.
uint16_t route_between(SearchContext& context, uint16_t from, uint16_t to, int32_t base,
                       PathVariant variant) {
  context.tree_origin = 0;
  const PlaceAccess origin = read_place_access(from);
  if (context.avoid_tolls) {
    const PlaceAccess targets = read_place_access(to);
    toll_search(context, origin, &targets);
    return route_on_keys(context, TollKeys{context.toll_keys}, from, origin, to, base, variant);
  }
  if (const NetworkHierarchy* hierarchy = usable_hierarchy(context)) {
    begin_from_place(*hierarchy, context, origin);
    return route_on_keys(context, QueryKeys{hierarchy, &context.work, &context.query_path}, from,
                         origin, to, base, variant);
  }
  clear_labels(context);
  SearchQueue queue;
  seed_place(context, origin, {0, 1, 2}, queue);
  // Targets: to's nodes. One that is also a seed gives a complete route at
  // once; the others are marked by a label above UNREACHED.
  const PlaceAccess targets = read_place_access(to);
  SearchBound bound;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0) continue;
    SearchNode& entry = context.node[targets.node[i] - 1];
    const uint64_t key = SearchNode::key_of(2u * targets.offset[i], targets.offset[i]);
    if (entry.label() < UNREACHED)
      bound.key = entry.key + key;   // a later pair overwrites an earlier one
    else
      entry.key += 1u << 16;
  }
  run_search<true>(context, queue, targets, bound);
  return route_on_keys(context, NodeKeys{context.node}, from, origin, to, base, variant);
}

// The tree step of v, worked out (with those of the nodes back to the first
// one worked out before) when it is not yet: false when the way back fails
// (only a damaged network).
template <class Keys>
bool tree_step_of(SearchContext& context, const Keys& keys, const PlaceAccess& origin, int16_t v) {
  TreeStep* steps = context.tree_steps;
  const uint16_t tree = static_cast<uint16_t>(context.tree_number);
  const NetworkTables& tables = *context.tables;
  std::vector<std::pair<uint16_t, int32_t>>& walk = context.tree_walk;
  const bool timed = context.edge_class != nullptr;
  walk.clear();
  int16_t at = v;
  while (steps[at].tree != tree) {
    const int32_t link = link_back(context, keys, origin, at);
    if (link == kNoTreeLink) return false;
    steps[at] = {tree, TreeStep::kStartLink, TreeStep::kInWalk, 0, 0};
    walk.push_back({static_cast<uint16_t>(at), link});
    if (link == kTreeStart) break;
    at = static_cast<int16_t>(tables.link_node[link]);
  }
  if (walk.empty() || walk.back().second != kTreeStart) {
    if (steps[at].anchor == TreeStep::kInWalk) return false;   // the way back runs in a ring
  }
  for (size_t i = walk.size(); i-- > 0;) {
    const auto [u, link] = walk[i];
    TreeStep& step = steps[u];
    if (link == kTreeStart) {
      step.link = TreeStep::kStartLink;
      step.anchor = TreeStep::kNoAnchor;
      step.code = place_state(context.tree_origin);
      step.run_miles = seed_offset<typename Keys::Metric>(origin, static_cast<int16_t>(u),
                                                          keys(static_cast<int16_t>(u)));
      if (timed) context.tree_classes[u] = ClassMiles16{{step.run_miles}};
      continue;
    }
    step.link = static_cast<uint16_t>(link);
    const uint16_t before = tables.link_node[link];
    const uint16_t k = tables.link_edge[link];
    const TreeStep& prior = steps[before];
    step.code = static_cast<int16_t>(tables.edge_state[k]);
    const bool same_run = step.code == prior.code;
    step.run_miles = static_cast<uint16_t>((same_run ? prior.run_miles : 0) +
                                           tables.edge_length[k]);
    step.anchor = same_run ? prior.anchor : before;
    if (timed) {
      ClassMiles16& classes = context.tree_classes[u];
      classes = context.tree_classes[before];
      classes.tenths[context.edge_class[k]] = static_cast<uint16_t>(
          classes.tenths[context.edge_class[k]] + tables.edge_length[k]);
    }
  }
  return true;
}

// The tree's route to destination accounted as account_path accounts it on
// roads without route numbers for the tree variant, from the tree steps:
// each run of roads of one state code in its state code, the access at the
// start in the origin's state, the destination's access in its state, and
// the last run there too when the destination has no access of its own and
// the run lies in its state.
//
// With the context's edge_class set, also the route's miles by speed class
// into *classes (when not null).
template <class Keys>
uint16_t tree_miles(SearchContext& context, const Keys& keys, const PlaceAccess& origin,
                    uint16_t destination, ClassMiles* classes) {
  const PlaceAccess access = read_place_access(destination);
  const int pair = choose_pair(keys, access);
  if (context.tree_steps == nullptr)
    context.tree_steps = reinterpret_cast<TreeStep*>(
        far_alloc(static_cast<uint32_t>(context.nodes) * sizeof(TreeStep)));
  if (context.edge_class != nullptr && context.tree_classes == nullptr)
    context.tree_classes = reinterpret_cast<ClassMiles16*>(
        far_alloc(static_cast<uint32_t>(context.nodes) * sizeof(ClassMiles16)));
  if (classes != nullptr) *classes = ClassMiles{};
  const int16_t n = pair < 0 ? int16_t{0} : static_cast<int16_t>(access.node[pair] - 1);
  if (pair < 0 || !tree_step_of(context, keys, origin, n)) {
    record_message(context, kInvalidStopInList);
    return 0;
  }
  StateMileage& mileage = *context.mileage;
  auto add = [&mileage](int32_t entry, uint32_t miles) {
    if (entry >= 0 && entry < 2 * kTollStateOffset) mileage.miles[entry] += miles;
  };
  const TreeStep* steps = context.tree_steps;
  const uint16_t end_access = access.offset[pair];
  const int16_t d = place_state(destination);
  const TreeStep& last = steps[n];
  uint16_t final_miles = last.run_miles;
  if (last.link != TreeStep::kStartLink && (end_access > 0 || last.code % kTollStateOffset != d)) {
    add(last.code, last.run_miles);
    final_miles = 0;
  }
  if (d >= 0) add(d, static_cast<uint16_t>(final_miles + end_access));
  for (uint16_t x = last.anchor; x != TreeStep::kNoAnchor; x = steps[x].anchor)
    add(steps[x].code, steps[x].run_miles);
  if (classes != nullptr && context.edge_class != nullptr) {
    for (int c = 0; c < kSpeedClassCount; ++c)
      classes->tenths[static_cast<size_t>(c)] = context.tree_classes[n].tenths[c];
    classes->tenths[kLocalAccessClass] += end_access;
  }
  return static_cast<uint16_t>(Keys::Metric::miles(keys(n)) + end_access);
}

}   // namespace

int32_t tree_link_back(const SearchContext& context, int16_t v) {
  const PlaceAccess origin = read_place_access(context.tree_origin);
  if (context.tree_tolls) return link_back(context, TollKeys{context.toll_keys}, origin, v);
  if (context.tree_swept)
    return link_back(context, SweptKeys{context.tables->hierarchy, &context.work}, origin, v);
  return link_back(context, NodeKeys{context.node}, origin, v);
}

uint32_t tree_key(const SearchContext& context, int16_t v) {
  if (context.tree_swept)
    return swept_key(*context.tables->hierarchy, context.work, static_cast<uint16_t>(v));
  return context.node[v].key;
}

namespace {

uint16_t tree_route_miles(SearchContext& context, const PlaceAccess& origin, uint16_t destination,
                          ClassMiles* classes) {
  if (context.tree_tolls)
    return tree_miles(context, TollKeys{context.toll_keys}, origin, destination, classes);
  if (context.tree_swept)
    return tree_miles(context, SweptKeys{context.tables->hierarchy, &context.work}, origin,
                      destination, classes);
  return tree_miles(context, NodeKeys{context.node}, origin, destination, classes);
}

}   // namespace

uint16_t route_from_tree(SearchContext& context, uint16_t destination, int32_t base) {
  const PlaceAccess origin = read_place_access(context.tree_origin);
  // Nothing but miles and miles per state wanted, on roads without route
  // numbers (batch jobs): from the runs of each state code on the tree's
  // paths, worked out once per tree.
  if (context.records == nullptr && context.tables->edge_route == nullptr)
    return tree_route_miles(context, origin, destination, nullptr);
  if (context.tree_tolls)
    return route_on_keys(context, TollKeys{context.toll_keys}, context.tree_origin, origin,
                         destination, base, PathVariant::tree);
  if (context.tree_swept)
    return route_on_keys(context, SweptKeys{context.tables->hierarchy, &context.work},
                         context.tree_origin, origin, destination, base, PathVariant::tree);
  return route_on_keys(context, NodeKeys{context.node}, context.tree_origin, origin, destination,
                       base, PathVariant::tree);
}

uint16_t tree_route_miles(SearchContext& context, uint16_t destination, ClassMiles* classes) {
  return tree_route_miles(context, read_place_access(context.tree_origin), destination, classes);
}

uint16_t route_leg(SearchContext& context, uint16_t from, uint16_t to, int32_t base) {
  if (from == to) return 0;
  if (from == 0 || to == 0) return 65535;
  return route_between(context, from, to, base, PathVariant::leg);
}

uint16_t route_from_origin(SearchContext& context, uint16_t origin, uint16_t destination,
                           int32_t base) {
  return route_between(context, origin, destination, base, PathVariant::tree);
}

uint16_t build_origin_tree(uint16_t origin) { return build_origin_tree(default_search, origin); }

uint16_t route_from_tree(uint16_t destination, int32_t base) {
  return route_from_tree(default_search, destination, base);
}

uint16_t route_leg(uint16_t from, uint16_t to, int32_t base) {
  return route_leg(default_search, from, to, base);
}
