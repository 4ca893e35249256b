// Accounting of a path: leg mileage, miles per state, leg records.
#pragma once
#include <cstdint>

// Tenths of a mile driven per state: toll-free of state s at s, toll at 49 + s.
// Held in 32 bits: a trip of many stops drives far more than 6553.5 miles.
struct StateMileage {
  uint32_t miles[98];
};
extern StateMileage state_mileage;
void clear_state_mileage();

enum class PathVariant { leg, tree };

// One edge of a path in travel order and the node where it begins.
struct PathStep {
  uint16_t edge;
  uint16_t node;
};

int32_t account_path(const PathStep* steps, int count, uint16_t last_node, uint16_t start_place,
                     uint16_t start_access, uint16_t destination_place, uint16_t end_access,
                     int32_t base, PathVariant variant,
                     StateMileage& mileage = state_mileage);
void write_leg_record(uint16_t route, int16_t state, uint16_t junction, uint16_t miles,
                      int32_t leg_total, int32_t trip_total, uint16_t place, uint16_t route2,
                      uint16_t state_code2, uint16_t toll_part);
// The route designation, at most 7 characters, into out (at least 9 bytes).
void route_text(uint16_t route, int16_t state, char* out);
