// Origin trees kept after their search. A batch job in random order returns
// to each origin many times; restoring its tree costs a copy instead of a
// search of the whole network.
//
// A kept tree is what route_from_tree reads (label, label_miles, pred_node
// and pred_link of every node), keyed by the origin place. It is restored exactly as the
// search leaves the work arrays: the search depends only on the network and
// the origin's access record, and a node it never reaches keeps the
// predecessor entries the arrays held before, so those are left alone.
//
// Memory: at most kMaxCachedTrees trees and kMaxTreeCacheBytes in all; the
// tree used least recently gives way. Blocks are obtained when first filled.
#pragma once
#include <cstdint>

constexpr int32_t kMaxCachedTrees = 512;
constexpr uint32_t kMaxTreeCacheBytes = 64u << 20;

// Keeps the tree of origin that a finished search left in the work arrays.
void keep_origin_tree(uint16_t origin);
// Puts origin's kept tree back into the work arrays as its search would
// have left them; false (arrays untouched) when it is not kept.
bool restore_origin_tree(uint16_t origin);
// Whether origin's tree is kept (the least recently used order is not touched).
bool origin_tree_kept(uint16_t origin);
// How many trees the cache keeps at most for the loaded network.
int32_t tree_cache_capacity();
// Forgets every kept tree and frees its block: a tree belongs to the network
// it was built on, so every network load calls this.
void clear_tree_cache();
