// Waypoints of different files are one point when their parsed coordinates
// are equal: the key of a point by the bits of its two numbers.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

struct PointKey {
  uint64_t lat_bits;
  uint64_t lon_bits;
  bool operator==(const PointKey& other) const {
    return lat_bits == other.lat_bits && lon_bits == other.lon_bits;
  }
};

struct PointKeyHash {
  size_t operator()(const PointKey& key) const {
    return std::hash<uint64_t>()(key.lat_bits * 0x9E3779B97F4A7C15ULL ^ key.lon_bits);
  }
};

inline uint64_t coordinate_bits(double value) {
  if (value == 0.0) value = 0.0;   // -0.0 and 0.0 are one coordinate
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline PointKey point_key(double lat, double lon) {
  return PointKey{coordinate_bits(lat), coordinate_bits(lon)};
}
