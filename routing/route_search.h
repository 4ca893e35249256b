// Route search over the loaded network: D'Esopo-Pape label correcting
// search, or queries over the network's contraction hierarchy when it has
// one (routing/hierarchy.h). Both give the same keys, and every route is
// read from the keys by one fixed rule, so the routes are the same either way.
#pragma once
#include <cstdint>

#include "routing/network_format.h"
#include "routing/search_context.h"

// Each operation works on a search context (search_context.h); the forms
// without one use default_search, whose tree_origin is the place whose
// shortest-path tree its arrays hold, or 0.

// One search from origin to the whole network (a sweep over the tables'
// hierarchy when they have one), kept as the tree of tree_origin; returns 0
// at once when that tree is already held.
uint16_t build_origin_tree(SearchContext& context, uint16_t origin);
uint16_t build_origin_tree(uint16_t origin);
// The leg from tree_origin to destination, read from the tree: its mileage
// in tenths (low 16 bits), after accounting it (legs.h).
uint16_t route_from_tree(SearchContext& context, uint16_t destination, int32_t base);
uint16_t route_from_tree(uint16_t destination, int32_t base);
// The miles of the tree's route to destination as route_from_tree gives them
// on tables without route numbers and with no leg records wanted (the batch
// job's way: no path is handed on, the state miles are added the same), and,
// when the context's edge_class was set as the tree was built, the route's
// miles by speed class in *classes (its access legs as local road).
uint16_t tree_route_miles(SearchContext& context, uint16_t destination, ClassMiles* classes);
// The tree's path to a node is read from the keys alone, so it is the same
// whichever way they were found. Going back from v, the node before it is
// the far end of v's first link (in link order) whose far node's key plus
// the link's key is v's key, of the links whose key is not 0; where only
// links of key 0 (roads of no cost or length) lead back, the first of them
// on the way of fewest such links to the nearest node of v's key that has
// another link back or is a start. A start is an access node of the origin
// whose key is that of its access pair; it needs no link back.
//
// v's link back on the tree's path to it: a link number, kTreeStart at a
// start, kNoTreeLink when v is not reached (or the network is damaged).
constexpr int32_t kTreeStart = -1;
constexpr int32_t kNoTreeLink = -2;
int32_t tree_link_back(const SearchContext& context, int16_t v);
// The key of node v in the tree the context holds: cost x 2^16 + miles of
// the cheapest path of fewest miles from tree_origin (search_context.h); not
// for a tree of the fewest toll miles.
uint32_t tree_key(const SearchContext& context, int16_t v);
// A single search between two places: the leg's mileage in tenths (low 16
// bits); 0 when from equals to, 65535 when either is 0. Clears tree_origin.
// Its path is the one route_from_tree reads from the tree of `from` (found
// by a point-to-point query over the hierarchy, else by a search from `from`
// bounded by the best route found), accounted as a leg: so a trip has one
// route whichever way it is asked for.
//
// With the context's avoid_tolls set, every route and tree above is the one
// of the fewest toll miles (search_context.h), found by the plain search on
// wide keys and read from them by the same rule.
//
// When no access node of a place is reached (a place the network does not
// connect), both routes give 0 miles, account nothing, write no leg record
// and record operator message 9 ("Invalid Stop In List-No Route Generated"):
// with set_message on the default context, in its `message` on another.
uint16_t route_leg(SearchContext& context, uint16_t from, uint16_t to, int32_t base);
uint16_t route_leg(uint16_t from, uint16_t to, int32_t base);
// The leg from origin to destination exactly as route_from_tree reads it from
// origin's tree (the same path, accounted the same way), without building the
// tree: a point-to-point query, as route_leg finds its path. Clears
// tree_origin. Places are not 0.
uint16_t route_from_origin(SearchContext& context, uint16_t origin, uint16_t destination,
                           int32_t base);
