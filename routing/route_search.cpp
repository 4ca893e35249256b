// The route search: a label-correcting search with a double-ended queue
// (D'Esopo-Pape) over the loaded network's 16-bit costs.
//
// Work arrays of the search context (search_context.h), during and after a
// search:
//   label[v]       cost of the best path found so far from the seed place,
//                  UNREACHED, or in route_leg above it: a target not yet reached
//   pred_node[v]   node before v on that path; -1 for a node seeded from a place
//   pred_link[v]   link of pred_node[v] that reached v; for a seeded node the
//                  access offset of its pair
//   queue_next[v]  -1 never queued (also the last node of the queue), v itself
//                  scanned and out of the queue, else the next node in it
//
//   label_miles[v] miles (tenths) of that path, access offsets included
//
// Between paths of equal cost the one with fewer miles wins, in the
// relaxation, the seeding, the bound and the choice of the access pair: the
// cheapest route of fewest miles is one figure whichever end a search starts
// from, so a trip has one mileage however it is asked for. Only where cost
// and miles are both equal does the queue discipline decide, so it is kept
// exactly: seeds go to the front, a node never queued goes to the back, a
// node that has been scanned before goes directly behind the node being
// scanned.
//
// Sums are formed in 32 bits: with the data's costs (every route below
// UNREACHED) they equal the 16-bit sums, and a damaged cost can then never
// wrap a label round to a cheaper one and keep the search from ending.
#include "routing/route_search.h"

#include <type_traits>

#include "config/program_state.h"
#include "interactive/messages.h"
#include "places/places.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/search_context.h"
#include "storage/loader.h"

SearchContext default_search{.mileage = &state_mileage};

namespace {

// "Invalid Stop In List-No Route Generated": a place the network does not reach.
constexpr int16_t kNoRouteMessage = 9;

// Whether a path of cost and miles beats the label of v: cheaper, or as
// cheap (a real cost, below UNREACHED) and shorter.
inline bool improves(uint32_t cost, uint32_t miles, uint16_t label, uint32_t label_miles) {
  return cost < label || (cost == label && cost < UNREACHED && miles < label_miles);
}

// A complete route found by route_leg: paths that cannot beat it are cut off.
struct SearchBound {
  uint32_t cost = UNREACHED;
  uint32_t miles = 0;
};

struct SearchQueue {
  int16_t head = -1;
  int16_t back = -1;
};

void clear_labels(SearchContext& context) {
  const int32_t n = context.nodes;
  uint16_t* label = context.label;
  int16_t* queue_next = context.queue_next;
  for (int32_t v = 0; v < n; ++v) {
    label[v] = UNREACHED;
    queue_next[v] = -1;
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
    const uint32_t c = 2u * access.offset[i];
    if (!improves(c, access.offset[i], context.label[n], context.label_miles[n])) continue;
    if (context.label[n] == UNREACHED) {
      context.queue_next[n] = queue.head;
      queue.head = n;
      if (queue.back == -1) queue.back = n;
      context.pred_node[n] = -1;
    }
    context.pred_link[n] = access.offset[i];
    context.label[n] = static_cast<uint16_t>(c);
    context.label_miles[n] = access.offset[i];
  }
}

// Scans until the queue is empty. With bounded set (route_leg) a path is taken
// only when it beats the bound, and a target reached for the first time sets
// the bound from the pairs of `targets` that name it.
template <bool bounded>
void run_search(SearchContext& context, SearchQueue& queue, const PlaceAccess& targets,
                SearchBound bound) {
  const uint16_t* first_link = context.tables->first_link;
  const NetworkTables::LinkStep* link_steps = context.tables->link_steps;
  uint16_t* label = context.label;
  uint32_t* label_miles = context.label_miles;
  int16_t* queue_next = context.queue_next;
  int16_t* pred_node = context.pred_node;
  uint16_t* pred_link = context.pred_link;
  int16_t head = queue.head;
  int16_t back = queue.back;

  while (head != -1) {
    const int16_t u = head;
    const uint32_t d = label[u];
    const uint32_t dm = label_miles[u];
    const uint16_t end = first_link[u + 1];
    for (uint16_t e = first_link[u]; e < end; ++e) {
      const NetworkTables::LinkStep step = link_steps[e];
      const int16_t v = static_cast<int16_t>(step.node);
      const uint32_t nd = d + step.cost;
      const uint32_t nm = dm + step.length;
      if (!improves(nd, nm, label[v], label_miles[v])) continue;
      if constexpr (bounded) {
        if (nd > bound.cost || (nd == bound.cost && nm >= bound.miles)) continue;
        if (label[v] > UNREACHED) {
          for (int i = 0; i < 3; ++i)
            if (targets.node[i] == static_cast<uint16_t>(v + 1))
              bound = {nd + 2u * targets.offset[i], nm + targets.offset[i]};
        }
      }
      label[v] = static_cast<uint16_t>(nd);
      label_miles[v] = nm;
      pred_link[v] = e;
      pred_node[v] = u;
      if (queue_next[v] == -1) {
        if (v != back) {   // never queued: to the back
          queue_next[back] = v;
          back = v;
        }
      } else if (queue_next[v] == v) {   // scanned before: next in line
        queue_next[v] = queue_next[u];
        queue_next[u] = v;
        if (u == back) back = v;
      }
    }
    head = queue_next[u];
    queue_next[u] = u;
    if (head == -1) back = -1;
  }
  queue.head = head;
  queue.back = back;
}

// The pair of a place whose node gives the cheapest route: smallest
// label + 2 x offset below UNREACHED, of those the fewest miles, the earlier
// pair when both are equal; -1 when no pair's node was reached.
int choose_pair(const SearchContext& context, const PlaceAccess& access) {
  int best = -1;
  uint32_t best_cost = UNREACHED;
  uint32_t best_miles = 0;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(access.node[i] - 1);
    const uint32_t cost = uint32_t{context.label[n]} + 2u * access.offset[i];
    const uint32_t miles = context.label_miles[n] + access.offset[i];
    if (cost < best_cost || (best >= 0 && cost == best_cost && miles < best_miles)) {
      best_cost = cost;
      best_miles = miles;
      best = i;
    }
  }
  return best;
}

}  // namespace

namespace {

// Hands each per-node array of the context (a reference to its pointer) to
// visit: a further array needs one more line here and its field.
template <typename Visit>
void each_node_array(SearchContext& context, Visit visit) {
  visit(context.queue_next);
  visit(context.pred_node);
  visit(context.pred_link);
  visit(context.label);
  visit(context.label_miles);
}

}  // namespace

void alloc_search_context(SearchContext& context, StateMileage* mileage) {
  context.mileage = mileage;
  const int32_t n = program.node_count;
  if (n == 0 || context.nodes == n) return;
  free_search_context(context);
  context.mileage = mileage;
  each_node_array(context, [n](auto*& array) {
    using Entry = std::remove_reference_t<decltype(*array)>;
    array = reinterpret_cast<Entry*>(far_alloc(static_cast<uint32_t>(n) * sizeof(Entry)));
  });
  context.path = reinterpret_cast<PathStep*>(far_alloc(static_cast<uint32_t>(n) * sizeof(PathStep)));
  context.nodes = n;
}

void free_search_context(SearchContext& context) {
  each_node_array(context, [](auto* array) { far_free(array); });
  far_free(context.path);
  StateMileage* mileage = context.mileage;
  context = SearchContext{};
  context.mileage = mileage;
}

uint16_t build_origin_tree(SearchContext& context, uint16_t origin) {
  if (origin == context.tree_origin) return 0;
  context.tree_origin = origin;
  clear_labels(context);
  SearchQueue queue;
  const PlaceAccess access = read_place_access(origin);
  seed_place(context, access, {0, 1, 2}, queue);
  run_search<false>(context, queue, access, SearchBound{});
  return 0;
}

uint16_t route_from_tree(SearchContext& context, uint16_t destination, int32_t base) {
  const PlaceAccess access = read_place_access(destination);
  const int pair = choose_pair(context, access);
  if (pair < 0) {
    record_message(context, kNoRouteMessage);
    return 0;
  }
  // Back from the destination's node to the origin's seeded node, then in
  // travel order: the edge into each node begins at its predecessor.
  const int16_t* pred_node = context.pred_node;
  const int16_t n = static_cast<int16_t>(access.node[pair] - 1);
  int count = 0;
  int16_t s = n;
  while (pred_node[s] != -1 && count < context.nodes) {
    ++count;
    s = pred_node[s];
  }
  int i = count;
  for (int16_t v = n; pred_node[v] != -1 && i > 0; v = pred_node[v]) {
    --i;
    context.path[i].edge = context.tables->link_edge[context.pred_link[v]];
    context.path[i].node = static_cast<uint16_t>(pred_node[v]);
  }
  const int32_t total =
      account_path(context.path, count, static_cast<uint16_t>(n), context.tree_origin,
                   context.pred_link[s], destination, access.offset[pair], base,
                   PathVariant::tree, *context.mileage, *context.tables);
  return static_cast<uint16_t>(total);
}

uint16_t route_leg(SearchContext& context, uint16_t from, uint16_t to, int32_t base) {
  if (from == to) return 0;
  if (from == 0 || to == 0) return 65535;
  context.tree_origin = 0;
  clear_labels(context);
  SearchQueue queue;
  const PlaceAccess seeds = read_place_access(to);
  seed_place(context, seeds, {2, 1, 0}, queue);

  // Targets: from's nodes. One that is also a seed gives a complete route at
  // once; the others are marked by a label above UNREACHED.
  const PlaceAccess targets = read_place_access(from);
  SearchBound bound;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(targets.node[i] - 1);
    uint16_t& label = context.label[n];
    if (label < UNREACHED)
      bound = {uint32_t{label} + 2u * targets.offset[i], context.label_miles[n] + targets.offset[i]};
    else
      ++label;
  }
  run_search<true>(context, queue, targets, bound);

  const int pair = choose_pair(context, targets);
  if (pair < 0) {
    record_message(context, kNoRouteMessage);
    return 0;
  }
  // The search ran from `to`, so the predecessors lead from `from` to `to`.
  const int16_t n = static_cast<int16_t>(targets.node[pair] - 1);
  int count = 0;
  int16_t t = n;
  while (context.pred_node[t] != -1 && count < context.nodes) {
    context.path[count].edge = context.tables->link_edge[context.pred_link[t]];
    context.path[count].node = static_cast<uint16_t>(t);
    ++count;
    t = context.pred_node[t];
  }
  const int32_t total = account_path(context.path, count, static_cast<uint16_t>(t), from,
                                     targets.offset[pair], to, context.pred_link[t], base,
                                     PathVariant::leg, *context.mileage, *context.tables);
  return static_cast<uint16_t>(total);
}

uint16_t build_origin_tree(uint16_t origin) { return build_origin_tree(default_search, origin); }

uint16_t route_from_tree(uint16_t destination, int32_t base) {
  return route_from_tree(default_search, destination, base);
}

uint16_t route_leg(uint16_t from, uint16_t to, int32_t base) {
  return route_leg(default_search, from, to, base);
}
