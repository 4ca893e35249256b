#include "routing/tree_cache.h"

#include <cstring>

#include "config/program_state.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "storage/loader.h"

namespace {

struct KeptTree {
  uint16_t* block = nullptr;   // label[N], pred_node[N], pred_link[N], label_miles[N]
  uint32_t last_used = 0;
  bool all_reached = false;    // every node labelled: the whole block applies
};

// Origins apart from the trees, so that a lookup scans one short array.
uint16_t kept_origin[kMaxCachedTrees];   // 0: slot free
KeptTree kept[kMaxCachedTrees];
int32_t kept_count = 0;        // slots in use are 0 .. kept_count - 1
int32_t kept_nodes = 0;        // N the kept trees were built with
uint32_t use_clock = 0;
// queue_next after a search that reached every node: each node marks itself
// as scanned. Copied whole, which is much faster than storing node by node.
int16_t* all_scanned = nullptr;

int32_t find_slot(uint16_t origin) {
  if (origin == 0 || kept_nodes != program.node_count) return -1;
  for (int32_t i = 0; i < kept_count; ++i)
    if (kept_origin[i] == origin) return i;
  return -1;
}

}  // namespace

int32_t tree_cache_capacity() {
  // Each tree 10 bytes a node, and one queue_next pattern of 2 bytes a node.
  const uint32_t n = static_cast<uint32_t>(program.node_count);
  if (n == 0) return 0;
  const uint32_t fit = (kMaxTreeCacheBytes - 2 * n) / (10 * n);
  return fit < static_cast<uint32_t>(kMaxCachedTrees) ? static_cast<int32_t>(fit)
                                                      : kMaxCachedTrees;
}

void clear_tree_cache() {
  for (int32_t i = 0; i < kept_count; ++i) {
    far_free(kept[i].block);
    kept[i] = KeptTree{};
    kept_origin[i] = 0;
  }
  far_free(all_scanned);
  all_scanned = nullptr;
  kept_count = 0;
  kept_nodes = 0;
  use_clock = 0;
}

bool origin_tree_kept(uint16_t origin) { return find_slot(origin) >= 0; }

void keep_origin_tree(uint16_t origin) {
  const int32_t n = program.node_count;
  if (origin == 0 || n == 0 || network.label == nullptr) return;
  if (kept_nodes != n) clear_tree_cache();
  kept_nodes = n;
  int32_t slot = find_slot(origin);
  if (slot < 0) {
    if (kept_count < tree_cache_capacity()) {
      slot = kept_count++;
    } else if (kept_count > 0) {
      slot = 0;   // the least recently used gives its block to the new tree
      for (int32_t i = 1; i < kept_count; ++i)
        if (kept[i].last_used < kept[slot].last_used) slot = i;
    } else {
      return;
    }
  }
  KeptTree& tree = kept[slot];
  const size_t bytes = 2 * static_cast<size_t>(n);
  if (tree.block == nullptr)
    tree.block = reinterpret_cast<uint16_t*>(far_alloc(static_cast<uint32_t>(5 * bytes)));
  std::memcpy(tree.block, network.label, bytes);
  std::memcpy(tree.block + n, network.pred_node, bytes);
  std::memcpy(tree.block + 2 * n, network.pred_link, bytes);
  std::memcpy(tree.block + 3 * n, network.label_miles, 2 * bytes);
  tree.all_reached = true;
  for (int32_t v = 0; v < n; ++v)
    if (network.label[v] >= UNREACHED) tree.all_reached = false;
  if (tree.all_reached && all_scanned == nullptr) {
    all_scanned = reinterpret_cast<int16_t*>(far_alloc(static_cast<uint32_t>(bytes)));
    for (int32_t v = 0; v < n; ++v) all_scanned[v] = static_cast<int16_t>(v);
  }
  tree.last_used = ++use_clock;
  kept_origin[slot] = origin;
}

bool restore_origin_tree(uint16_t origin) {
  const int32_t slot = find_slot(origin);
  if (slot < 0) return false;
  KeptTree& tree = kept[slot];
  tree.last_used = ++use_clock;
  const int32_t n = program.node_count;
  const uint16_t* label = tree.block;
  const int16_t* pred_node = reinterpret_cast<const int16_t*>(tree.block + n);
  const uint16_t* pred_link = tree.block + 2 * n;
  int16_t* queue_next = network.queue_next;
  std::memcpy(network.label, label, 2 * static_cast<size_t>(n));
  std::memcpy(network.label_miles, tree.block + 3 * n, 4 * static_cast<size_t>(n));
  // After a search every labelled node has been scanned (queue_next = itself)
  // and every other one was never queued (-1).
  if (tree.all_reached) {
    std::memcpy(network.pred_node, pred_node, 2 * static_cast<size_t>(n));
    std::memcpy(network.pred_link, pred_link, 2 * static_cast<size_t>(n));
    std::memcpy(queue_next, all_scanned, 2 * static_cast<size_t>(n));
    return true;
  }
  for (int32_t v = 0; v < n; ++v) {
    if (label[v] < UNREACHED) {
      network.pred_node[v] = pred_node[v];
      network.pred_link[v] = pred_link[v];
      queue_next[v] = static_cast<int16_t>(v);
    } else {
      queue_next[v] = -1;
    }
  }
  return true;
}
