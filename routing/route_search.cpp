// The route search: a label-correcting search with a double-ended queue
// (D'Esopo-Pape) over the loaded network's 16-bit costs.
//
// Work arrays (network.h), during and after a search:
//   label[v]       cost of the best path found so far from the seed place,
//                  UNREACHED, or in route_leg above it: a target not yet reached
//   pred_node[v]   node before v on that path; -1 for a node seeded from a place
//   pred_link[v]   link of pred_node[v] that reached v; for a seeded node the
//                  access offset of its pair
//   queue_next[v]  -1 never queued (also the last node of the queue), v itself
//                  scanned and out of the queue, else the next node in it
//
// Between paths of equal cost the one with fewer miles (label_miles, access
// offsets included) wins, in the relaxation, the seeding, the bound and the
// choice of the access pair: the cheapest route of fewest miles is one
// figure whichever end a search starts from, so a trip has one mileage
// however it is asked for. Only where cost and miles are both equal does the
// queue discipline decide, so it is kept exactly: seeds go to the front, a
// node never queued goes to the back, a node that has been scanned before
// goes directly behind the node being scanned.
//
// Sums are formed in 32 bits: with the data's costs (every route below
// UNREACHED) they equal the 16-bit sums, and a damaged cost can then never
// wrap a label round to a cheaper one and keep the search from ending.
#include "routing/route_search.h"

#include "config/program_state.h"
#include "interactive/messages.h"
#include "places/places.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/tree_cache.h"

uint16_t tree_origin = 0;

namespace {

// "Invalid Stop In List-No Route Generated": a place the network does not reach.
constexpr int16_t kNoRouteMessage = 9;

// The path handed to the leg accounting; a path has fewer edges than N.
PathStep path_steps[kMaxNetworkNodes];

// Whether a path of cost and miles beats the label of v: cheaper, or as
// cheap (a real cost, below UNREACHED) and shorter.
inline bool improves(uint32_t cost, uint32_t miles, uint16_t label, uint32_t label_miles) {
  return cost < label || (cost == label && cost < UNREACHED && miles < label_miles);
}

struct SearchQueue {
  int16_t head = -1;
  int16_t back = -1;
};

void clear_labels() {
  const int32_t n = program.node_count;
  uint16_t* label = network.label;
  int16_t* queue_next = network.queue_next;
  for (int32_t v = 0; v < n; ++v) {
    label[v] = UNREACHED;
    queue_next[v] = -1;
  }
}

// Puts the place's access nodes at the front of the queue, pairs in the order
// given; a node named twice is queued once and keeps the cheaper pair.
void seed_place(const PlaceAccess& access, const int (&order)[3], SearchQueue& queue) {
  for (int i : order) {
    if (access.node[i] == 0) continue;
    const int16_t n = static_cast<int16_t>(access.node[i] - 1);
    const uint32_t c = 2u * access.offset[i];
    if (!improves(c, access.offset[i], network.label[n], network.label_miles[n])) continue;
    if (network.label[n] == UNREACHED) {
      network.queue_next[n] = queue.head;
      queue.head = n;
      if (queue.back == -1) queue.back = n;
      network.pred_node[n] = -1;
    }
    network.pred_link[n] = access.offset[i];
    network.label[n] = static_cast<uint16_t>(c);
    network.label_miles[n] = access.offset[i];
  }
}

// A complete route found by route_leg: paths that cannot beat it are cut off.
struct SearchBound {
  uint32_t cost = UNREACHED;
  uint32_t miles = 0;
};

// Scans until the queue is empty. With bounded set (route_leg) a path is taken
// only when it beats the bound, and a target reached for the first time sets
// the bound from the pairs of `targets` that name it.
template <bool bounded>
void run_search(SearchQueue& queue, const PlaceAccess& targets, SearchBound bound) {
  const uint16_t* first_link = network.first_link;
  const uint16_t* link_node = network.link_node;
  const uint16_t* link_edge = network.link_edge;
  const uint16_t* edge_cost = network.edge_cost;
  const uint16_t* edge_length = network.edge_length;
  uint16_t* label = network.label;
  uint32_t* label_miles = network.label_miles;
  int16_t* queue_next = network.queue_next;
  int16_t* pred_node = network.pred_node;
  uint16_t* pred_link = network.pred_link;
  int16_t head = queue.head;
  int16_t back = queue.back;

  while (head != -1) {
    const int16_t u = head;
    const uint32_t d = label[u];
    const uint32_t dm = label_miles[u];
    const uint16_t end = first_link[u + 1];
    for (uint16_t e = first_link[u]; e < end; ++e) {
      const int16_t v = static_cast<int16_t>(link_node[e]);
      const uint16_t k = link_edge[e];
      const uint32_t nd = d + edge_cost[k];
      const uint32_t nm = dm + edge_length[k];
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
int choose_pair(const PlaceAccess& access) {
  int best = -1;
  uint32_t best_cost = UNREACHED;
  uint32_t best_miles = 0;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(access.node[i] - 1);
    const uint32_t cost = uint32_t{network.label[n]} + 2u * access.offset[i];
    const uint32_t miles = network.label_miles[n] + access.offset[i];
    if (cost < best_cost || (best >= 0 && cost == best_cost && miles < best_miles)) {
      best_cost = cost;
      best_miles = miles;
      best = i;
    }
  }
  return best;
}

}  // namespace

uint16_t build_origin_tree(uint16_t origin) {
  if (origin == tree_origin) return 0;
  tree_origin = origin;
  if (restore_origin_tree(origin)) return 0;   // the same tree a search would give
  clear_labels();
  SearchQueue queue;
  const PlaceAccess access = read_place_access(origin);
  seed_place(access, {0, 1, 2}, queue);
  run_search<false>(queue, access, SearchBound{});
  keep_origin_tree(origin);
  return 0;
}

uint16_t route_from_tree(uint16_t destination, int32_t base) {
  const PlaceAccess access = read_place_access(destination);
  const int pair = choose_pair(access);
  if (pair < 0) {
    set_message(kNoRouteMessage);
    return 0;
  }
  // Back from the destination's node to the origin's seeded node, then in
  // travel order: the edge into each node begins at its predecessor.
  const int16_t n = static_cast<int16_t>(access.node[pair] - 1);
  int count = 0;
  int16_t s = n;
  while (network.pred_node[s] != -1 && count < program.node_count) {
    ++count;
    s = network.pred_node[s];
  }
  int i = count;
  for (int16_t v = n; network.pred_node[v] != -1 && i > 0; v = network.pred_node[v]) {
    --i;
    path_steps[i].edge = network.link_edge[network.pred_link[v]];
    path_steps[i].node = static_cast<uint16_t>(network.pred_node[v]);
  }
  const int32_t total =
      account_path(path_steps, count, static_cast<uint16_t>(n), tree_origin,
                   network.pred_link[s], destination, access.offset[pair], base,
                   PathVariant::tree);
  return static_cast<uint16_t>(total);
}

uint16_t route_leg(uint16_t from, uint16_t to, int32_t base) {
  if (from == to) return 0;
  if (from == 0 || to == 0) return 65535;
  tree_origin = 0;
  clear_labels();
  SearchQueue queue;
  const PlaceAccess seeds = read_place_access(to);
  seed_place(seeds, {2, 1, 0}, queue);

  // Targets: from's nodes. One that is also a seed gives a complete route at
  // once; the others are marked by a label above UNREACHED.
  const PlaceAccess targets = read_place_access(from);
  SearchBound bound;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(targets.node[i] - 1);
    uint16_t& label = network.label[n];
    if (label < UNREACHED)
      bound = {uint32_t{label} + 2u * targets.offset[i], network.label_miles[n] + targets.offset[i]};
    else
      ++label;
  }
  run_search<true>(queue, targets, bound);

  const int pair = choose_pair(targets);
  if (pair < 0) {
    set_message(kNoRouteMessage);
    return 0;
  }
  // The search ran from `to`, so the predecessors lead from `from` to `to`.
  const int16_t n = static_cast<int16_t>(targets.node[pair] - 1);
  int count = 0;
  int16_t t = n;
  while (network.pred_node[t] != -1 && count < program.node_count) {
    path_steps[count].edge = network.link_edge[network.pred_link[t]];
    path_steps[count].node = static_cast<uint16_t>(t);
    ++count;
    t = network.pred_node[t];
  }
  const int32_t total = account_path(path_steps, count, static_cast<uint16_t>(t), from,
                                     targets.offset[pair], to, network.pred_link[t], base,
                                     PathVariant::leg);
  return static_cast<uint16_t>(total);
}
