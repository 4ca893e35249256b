// Route search over the loaded network: D'Esopo-Pape label correcting search.
#pragma once
#include <cstdint>

#include "routing/network_format.h"
#include "routing/search_context.h"

// Each operation works on a search context (search_context.h); the forms
// without one use default_search, whose tree_origin is the place whose
// shortest-path tree its arrays hold, or 0.

// One search from origin to the whole network, kept as the tree of
// tree_origin; returns 0 at once when that tree is already held.
uint16_t build_origin_tree(SearchContext& context, uint16_t origin);
uint16_t build_origin_tree(uint16_t origin);
// The leg from tree_origin to destination, read from the tree: its mileage
// in tenths (low 16 bits), after accounting it (legs.h).
uint16_t route_from_tree(SearchContext& context, uint16_t destination, int32_t base);
uint16_t route_from_tree(uint16_t destination, int32_t base);
// A single search between two places: the leg's mileage in tenths (low 16
// bits); 0 when from equals to, 65535 when either is 0. Clears tree_origin.
//
// When no access node of a place is reached (a place the network does not
// connect), both routes give 0 miles, account nothing, write no leg record
// and record operator message 9 ("Invalid Stop In List-No Route Generated"):
// with set_message on the default context, in its `message` on another.
uint16_t route_leg(SearchContext& context, uint16_t from, uint16_t to, int32_t base);
uint16_t route_leg(uint16_t from, uint16_t to, int32_t base);
