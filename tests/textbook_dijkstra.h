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

// The cost of the cheapest route from `from` to `to`, or UINT32_MAX when
// none of the places' access nodes connect.
uint32_t textbook_route_cost(uint16_t from, uint16_t to);

// The costs from one place to many: one search from origin over the whole
// network, then each destination's cheapest access; UINT32_MAX where none
// connects. As a textbook program would route records sorted by origin.
void textbook_costs_from(uint16_t origin, const uint16_t* destinations, int count,
                         uint32_t* costs);

// The route of the fewest toll miles (tenths on edges of a toll road's state
// code), of those the cheapest, of those the fewest miles; all UINT32_MAX
// when none of the places' access nodes connect.
struct TextbookTollRoute {
  uint32_t toll;
  uint32_t cost;
  uint32_t miles;
};
TextbookTollRoute textbook_toll_route(uint16_t from, uint16_t to);
