// Route search over the loaded network: D'Esopo-Pape label correcting search.
#pragma once
#include <cstdint>

constexpr uint16_t UNREACHED = 64000;

// The place whose shortest-path tree the work arrays hold, or 0.
extern uint16_t tree_origin;

uint16_t build_origin_tree(uint16_t origin);
uint16_t route_from_tree(uint16_t destination, int32_t base);
uint16_t route_leg(uint16_t from, uint16_t to, int32_t base);
