// A plain Dijkstra search with a binary heap over the loaded network, to
// check and measure the route search against: the cheapest cost of a route
// between two places, access legs costing twice their offset as there.
#pragma once
#include <cstdint>

// The cost of the cheapest route from `from` to `to`, or UINT32_MAX when
// none of the places' access nodes connect.
uint32_t textbook_route_cost(uint16_t from, uint16_t to);
