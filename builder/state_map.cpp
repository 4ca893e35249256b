#include "builder/state_map.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder/us_states.h"

namespace {

using json = nlohmann::json;

// A position in ten-thousandths of a degree.
struct Position {
  int64_t lon = 0;
  int64_t lat = 0;
  bool operator==(const Position&) const = default;
};
using Ring = std::vector<Position>;
using Arcs = std::vector<std::vector<Position>>;

constexpr double kUnitsPerDegree = 10000.0;
// Longitude and latitude in degrees, and a sane bound for either.
constexpr double kMostDegrees = 360.0;

bool fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool number_pair(const json& value, double* first, double* second) {
  if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number())
    return false;
  *first = value[0].get<double>();
  *second = value[1].get<double>();
  return std::isfinite(*first) && std::isfinite(*second);
}

// The topology's arcs in absolute positions: quantized and delta-encoded when
// the topology has a transform, else plain longitudes and latitudes.
bool decode_arcs(const json& topology, Arcs* arcs, std::string* error) {
  double scale[2] = {1, 1};
  double translate[2] = {0, 0};
  const auto transform = topology.find("transform");
  const bool quantized = transform != topology.end();
  if (quantized) {
    if (!transform->is_object() || !transform->contains("scale") ||
        !transform->contains("translate") ||
        !number_pair((*transform)["scale"], &scale[0], &scale[1]) ||
        !number_pair((*transform)["translate"], &translate[0], &translate[1]))
      return fail(error, "the transform is not a scale and a translation");
  }
  const auto found = topology.find("arcs");
  if (found == topology.end() || !found->is_array()) return fail(error, "no list of arcs");
  for (const json& arc : *found) {
    if (!arc.is_array() || arc.size() < 2)
      return fail(error, "arc " + std::to_string(arcs->size()) + " has fewer than two positions");
    std::vector<Position> positions;
    double x = 0;
    double y = 0;
    for (const json& point : arc) {
      double a = 0;
      double b = 0;
      if (!number_pair(point, &a, &b))
        return fail(error, "arc " + std::to_string(arcs->size()) +
                               " holds a position that is not two numbers");
      if (quantized) {
        x += a;
        y += b;
      } else {
        x = a;
        y = b;
      }
      const double lon = quantized ? x * scale[0] + translate[0] : x;
      const double lat = quantized ? y * scale[1] + translate[1] : y;
      if (!(std::fabs(lon) <= kMostDegrees && std::fabs(lat) <= kMostDegrees))
        return fail(error, "arc " + std::to_string(arcs->size()) + " leaves the globe");
      positions.push_back(
          {std::llround(lon * kUnitsPerDegree), std::llround(lat * kUnitsPerDegree)});
    }
    arcs->push_back(std::move(positions));
  }
  return true;
}

// A ring from its arc indexes (~i: arc i backwards); each arc after the first
// starts where the one before it ended. Positions that repeat the one before
// are dropped; a ring left with fewer than four positions is no ring (false
// in *kept).
bool build_ring(const json& indexes, const Arcs& arcs, Ring* ring, bool* kept, std::string* error) {
  ring->clear();
  if (!indexes.is_array() || indexes.empty()) return fail(error, "a ring is not a list of arcs");
  for (const json& index : indexes) {
    if (!index.is_number_integer()) return fail(error, "an arc index is not a whole number");
    const int64_t i = index.get<int64_t>();
    const int64_t arc = i < 0 ? ~i : i;
    if (arc >= static_cast<int64_t>(arcs.size()))
      return fail(error, "arc index " + std::to_string(i) + " is out of range");
    const std::vector<Position>& positions = arcs[static_cast<size_t>(arc)];
    for (size_t k = 0; k < positions.size(); ++k) {
      const Position& p = i < 0 ? positions[positions.size() - 1 - k] : positions[k];
      if (!ring->empty() && ring->back() == p) continue;
      ring->push_back(p);
    }
  }
  *kept = ring->size() >= 4 && ring->front() == ring->back();
  return true;
}

// Writes tenths-of-thousandths of a degree as decimal degrees, trailing
// zeros left out: -884713 is "-88.4713", 310000 is "31".
void write_degrees(int64_t units, std::string* out) {
  if (units < 0) *out += '-';
  const uint64_t magnitude = static_cast<uint64_t>(units < 0 ? -units : units);
  *out += std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction == 0) return;
  char digits[5] = {'0', '0', '0', '0', '\0'};
  for (int d = 3; d >= 0; --d, fraction /= 10) digits[d] = static_cast<char>('0' + fraction % 10);
  int length = 4;
  while (digits[length - 1] == '0') --length;
  *out += '.';
  out->append(digits, static_cast<size_t>(length));
}

void write_ring(const Ring& ring, std::string* out) {
  *out += '[';
  for (size_t k = 0; k < ring.size(); ++k) {
    if (k > 0) *out += ',';
    *out += '[';
    write_degrees(ring[k].lon, out);
    *out += ',';
    write_degrees(ring[k].lat, out);
    *out += ']';
  }
  *out += ']';
}

// The polygons of a state geometry (a Polygon is one polygon of a
// MultiPolygon), as the text of a MultiPolygon's coordinates.
bool write_polygons(const json& geometry, const Arcs& arcs, std::string* out, std::string* error) {
  const auto type = geometry.find("type");
  const auto rings_of = geometry.find("arcs");
  if (type == geometry.end() || !type->is_string() || rings_of == geometry.end() ||
      !rings_of->is_array())
    return fail(error, "a state's geometry has no type or no arcs");
  std::vector<const json*> polygons;
  if (*type == "Polygon") {
    polygons.push_back(&*rings_of);
  } else if (*type == "MultiPolygon") {
    for (const json& polygon : *rings_of) polygons.push_back(&polygon);
  } else {
    return fail(error, "a state's geometry is a " + type->get<std::string>() + ", not a polygon");
  }
  *out += '[';
  bool first_polygon = true;
  for (const json* polygon : polygons) {
    if (!polygon->is_array() || polygon->empty()) return fail(error, "a polygon has no rings");
    std::string text;
    bool exterior = true;
    for (const json& indexes : *polygon) {
      Ring ring;
      bool kept = false;
      if (!build_ring(indexes, arcs, &ring, &kept, error)) return false;
      if (!kept) {
        if (exterior) break;   // a polygon too small to draw is left out whole
        continue;
      }
      text += exterior ? "[" : ",";
      write_ring(ring, &text);
      exterior = false;
    }
    if (exterior) continue;
    if (!first_polygon) *out += ',';
    *out += text + "]";
    first_polygon = false;
  }
  *out += ']';
  if (first_polygon) return fail(error, "a state has no polygon large enough to draw");
  return true;
}

}   // namespace

bool build_state_map(std::string_view topojson, std::string* geojson, std::string* error) {
  geojson->clear();
  const json topology = json::parse(topojson, nullptr, false);
  if (topology.is_discarded()) return fail(error, "not JSON");
  if (!topology.is_object() || topology.value("type", json()) != "Topology")
    return fail(error, "not a TopoJSON topology");
  Arcs arcs;
  if (!decode_arcs(topology, &arcs, error)) return false;
  const auto objects = topology.find("objects");
  if (objects == topology.end() || !objects->is_object() || !objects->contains("states"))
    return fail(error, "no object \"states\"");
  const json& states = (*objects)["states"];
  const auto geometries = states.find("geometries");
  if (!states.is_object() || geometries == states.end() || !geometries->is_array())
    return fail(error, "\"states\" is not a collection of geometries");

  // Each geometry by its name; a name given twice is refused.
  std::map<std::string, const json*> by_name;
  for (const json& geometry : *geometries) {
    if (!geometry.is_object()) return fail(error, "a state's geometry is not an object");
    const auto properties = geometry.find("properties");
    if (properties == geometry.end() || !properties->is_object() || !properties->contains("name") ||
        !(*properties)["name"].is_string())
      return fail(error, "a state's geometry has no name");
    const std::string name = (*properties)["name"].get<std::string>();
    if (!by_name.emplace(name, &geometry).second) return fail(error, name + " is named twice");
  }

  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (int s = 0; s < kUsStateCount; ++s) {
    const UsState& state = kUsStates[s];
    const auto it = by_name.find(state.name);
    if (it == by_name.end()) return fail(error, std::string("no state named ") + state.name);
    out += s > 0 ? ",\n" : "\n";
    out += std::string("{\"type\":\"Feature\",\"id\":\"") + state.abbreviation +
           "\",\"properties\":{\"name\":\"" + state.name +
           "\"},\"geometry\":{\"type\":\"MultiPolygon\",\"coordinates\":";
    if (!write_polygons(*it->second, arcs, &out, error)) {
      *error = std::string(state.name) + ": " + *error;
      return false;
    }
    out += "}}";
  }
  out += "\n]}\n";
  *geojson = std::move(out);
  return true;
}
