// The route review of edition 2 and the function keys of edition 1.
#pragma once
#include <cstdint>

void route_review_key(int16_t scan_code);
int16_t edition1_key(int16_t scan_code);
