// A plain Dijkstra search with a binary heap over the loaded network, to
// check and measure the route search against: the cheapest cost of a route
// between two places, access legs costing twice their offset as there, and
// of the cheapest routes the fewest miles.
#pragma once
#include <cstdint>

struct TextbookRoute {
  uint32_t cost;    // UINT32_MAX when none of the places' access nodes connect
  uint32_t miles;   // tenths, access offsets included
};

// The cheapest route from `from` to `to`, of equal costs the fewest miles.
TextbookRoute textbook_route(uint16_t from, uint16_t to);
// Its cost alone.
uint32_t textbook_route_cost(uint16_t from, uint16_t to);
