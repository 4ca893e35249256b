#include "builder/place_files.h"

#include <algorithm>
#include <cmath>

#include "builder/access_network.h"
#include "builder/network_files.h"
#include "builder/point_grid.h"
#include "builder/report_text.h"
#include "builder/us_states.h"
#include "builder/waypoints.h"
#include "places/place_format.h"
#include "places/place_names.h"

namespace {

// A second or third access node is offered only up to twice the nearest
// one's distance plus 5 miles, and never more than 15 miles beyond it:
// farther ones would only invite detours over local roads.
constexpr double kAccessSpreadFactor = 2.0;
constexpr double kAccessSpreadMiles = 5.0;
constexpr double kAccessSpreadMostMiles = 15.0;
// Access nodes are chosen among this many nearest: after the nearest, a node
// on a road the chosen ones do not touch comes before a nearer node of the
// same roads, so that a downtown whose three nearest nodes lie on one
// street also reaches the freeway a driver would take.
constexpr size_t kAccessCandidates = 8;
// A place takes access nodes of another state only within this distance of
// a town of that state (it lies near the line), or where its own state has
// no node within this many miles beyond the nearest node.
constexpr double kAccessStateLineMiles = 5.0;
constexpr double kAccessOwnStateMostMiles = 30.0;
constexpr double kAccessOwnStateLineMiles = 10.0;
constexpr size_t kAccessPairs = 3;
// An access leg of the given straight miles, in tenths of local road.
constexpr double kMostAccessTenths = 32767;
uint32_t access_tenths(double miles) {
  return static_cast<uint32_t>(std::min(std::round(miles * kLocalRoadFactor * 10.0), kMostAccessTenths));
}

// The access nodes of a place among its nearest (ascending distance): the
// nearest, then the nearest that touch a road not yet reached, then the
// nearest others, all within limit miles except the first; nearest first.
// A node the roads do not join closely to a node already chosen (water or
// a mountain between them) is left out. A chosen node that another chosen
// node reaches over the network for no more than its own access leg serves
// no trip: it gives its slot to the nearest node that does, if one lies no
// farther than it or than twice the nearest node (a long leg over local
// roads is a guess: it is not taken to fill a slot).
std::vector<Near> choose_access(const std::vector<Near>& near, const std::vector<NodePoint>& nodes,
                                double limit) {
  std::vector<Near> chosen{near.front()};
  std::vector<char> taken(near.size(), 0);
  taken[0] = 1;
  // skip: a chosen node not to compare with (its slot is offered), or -1.
  auto joined_to_chosen = [&](const Near& candidate, int skip = -1) {
    const NodePoint& c = nodes[static_cast<size_t>(candidate.index)];
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (static_cast<int>(i) == skip) continue;
      const NodePoint& o = nodes[static_cast<size_t>(chosen[i].index)];
      if (!access_nodes_joined(nodes, chosen[i].index, candidate.index,
                               great_circle_miles(c.lat, c.lon, o.lat, o.lon))) {
        return false;
      }
    }
    return true;
  };
  auto dominated = [&](const Near& candidate, int skip) {
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (static_cast<int>(i) == skip || chosen[i].index == candidate.index) continue;
      if (access_node_dominated(nodes, chosen[i].index, access_tenths(chosen[i].miles), candidate.index,
                                access_tenths(candidate.miles))) {
        return true;
      }
    }
    return false;
  };
  std::vector<uint16_t> reached = nodes[static_cast<size_t>(near[0].index)].routes;
  for (size_t k = 1; k < near.size() && chosen.size() < kAccessPairs; ++k) {
    if (near[k].miles > limit) break;
    const std::vector<uint16_t>& routes = nodes[static_cast<size_t>(near[k].index)].routes;
    bool new_road = false;
    for (uint16_t r : routes) {
      new_road = new_road || std::find(reached.begin(), reached.end(), r) == reached.end();
    }
    if (!new_road) continue;
    taken[k] = 1;
    if (!joined_to_chosen(near[k])) continue;
    chosen.push_back(near[k]);
    reached.insert(reached.end(), routes.begin(), routes.end());
  }
  for (size_t k = 1; k < near.size() && chosen.size() < kAccessPairs; ++k) {
    if (near[k].miles > limit) break;
    if (!taken[k] && joined_to_chosen(near[k])) {
      chosen.push_back(near[k]);
      taken[k] = 1;
    }
  }
  for (size_t i = 1; i < chosen.size(); ++i) {
    const int slot = static_cast<int>(i);
    if (!dominated(chosen[i], slot)) continue;
    const double reach = std::max(
        {chosen[i].miles, 2.0 * near.front().miles, near.front().miles + kAccessSpreadMiles});
    for (size_t k = 1; k < near.size() && near[k].miles < reach && near[k].miles <= limit; ++k) {
      if (taken[k] || !joined_to_chosen(near[k], slot) || dominated(near[k], slot)) continue;
      chosen[i] = near[k];
      taken[k] = 1;
      break;
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// The candidates for a place's access: the nearest nodes of its own state.
// A place within kAccessStateLineMiles of a town of another state (near the
// line) whose own state's nearest node lies more than kAccessOwnStateLineMiles
// beyond the nearest of any state takes the nearest of any state as well; a
// place whose state has no node near enough takes the nearest of any state.
std::vector<Near> access_candidates(const PlaceBuild& places, const BuiltPlace& place, const PointGrid& node_grid,
                                    const std::vector<NodePoint>& nodes) {
  auto lat_of = [&](int n) { return nodes[static_cast<size_t>(n)].lat; };
  auto lon_of = [&](int n) { return nodes[static_cast<size_t>(n)].lon; };
  const GridView g = view_of(node_grid);
  std::vector<Near> any = nearest_points(
      g, lat_of, lon_of, [&](int n) { return nodes[static_cast<size_t>(n)].access; }, place.lat, place.lon,
      kAccessCandidates, 1e9);
  std::vector<Near> own = nearest_points(
      g, lat_of, lon_of,
      [&](int n) {
        const NodePoint& node = nodes[static_cast<size_t>(n)];
        return node.access && (node.state == place.state || node.line_state == place.state);
      },
      place.lat,
      place.lon, kAccessCandidates, any.empty() ? 1e9 : any.front().miles + kAccessOwnStateMostMiles);
  if (own.empty()) return any;
  if (own.front().miles <= any.front().miles + kAccessOwnStateLineMiles) return own;
  const std::vector<BuiltPlace>& p = places.places;
  const GridView pg = place_grid_view(places);
  bool near_line = places.grid_rows > 0 &&
                   !nearest_points(
                        pg, [&](int i) { return p[static_cast<size_t>(i)].lat; },
                        [&](int i) { return p[static_cast<size_t>(i)].lon; },
                        [&](int i) { return p[static_cast<size_t>(i)].state != place.state; }, place.lat, place.lon,
                        1, kAccessStateLineMiles)
                        .empty();
  if (!near_line) return own;
  std::vector<Near> both = own;
  both.insert(both.end(), any.begin(), any.end());
  std::sort(both.begin(), both.end());
  both.erase(std::unique(both.begin(), both.end(),
                         [](const Near& a, const Near& b) { return a.index == b.index; }),
             both.end());
  if (both.size() > kAccessCandidates) both.resize(kAccessCandidates);
  if (std::find_if(both.begin(), both.end(),
                   [&](const Near& n) { return n.index == own.front().index; }) == both.end()) {
    both.back() = own.front();
  }
  return both;
}

bool in_own_state(const NodePoint& node, const BuiltPlace& place) {
  return node.state == place.state || node.line_state == place.state;
}

// A place near a state line that takes nodes of the other state keeps the
// nearest node of its own state among them (in the farthest one's slot):
// a trip within its state need not leave the state for its access leg.
void keep_own_state_node(const std::vector<Near>& candidates, const std::vector<NodePoint>& nodes,
                         const BuiltPlace& place, std::vector<Near>* chosen) {
  for (const Near& n : *chosen) {
    if (in_own_state(nodes[static_cast<size_t>(n.index)], place)) return;
  }
  for (const Near& n : candidates) {
    if (!in_own_state(nodes[static_cast<size_t>(n.index)], place)) continue;
    if (chosen->size() < kAccessPairs) {
      chosen->push_back(n);
    } else {
      chosen->back() = n;
    }
    std::sort(chosen->begin(), chosen->end());
    return;
  }
}
// The candidates of the group that serves the place: the candidates fall
// into groups joined on the network (each joined to the group's nearest
// member, access_nodes_joined), and each of the place's code points, and the
// place's own point, counts for the group of the candidate nearest it; the
// group counted most wins, the one with the nearer member on a tie. So the
// nearest node across water or a mountain (a ferry landing over the
// channel) does not take the place from the roads its town lies on.
std::vector<Near> serving_group(const std::vector<Near>& near, const std::vector<NodePoint>& nodes,
                                const std::vector<std::pair<double, double>>& voters) {
  std::vector<int> votes(near.size(), 0);
  bool all_nearest = true;
  for (const auto& [lat, lon] : voters) {
    size_t best = 0;
    double best_miles = 1e300;
    for (size_t k = 0; k < near.size(); ++k) {
      const NodePoint& n = nodes[static_cast<size_t>(near[k].index)];
      const double miles = great_circle_miles(lat, lon, n.lat, n.lon);
      if (miles < best_miles) {
        best_miles = miles;
        best = k;
      }
    }
    ++votes[best];
    all_nearest = all_nearest && best == 0;
  }
  if (all_nearest) return near;
  std::vector<size_t> group_of(near.size(), 0);
  std::vector<size_t> anchors;   // each group's nearest member
  for (size_t k = 0; k < near.size(); ++k) {
    const NodePoint& c = nodes[static_cast<size_t>(near[k].index)];
    size_t g = 0;
    for (; g < anchors.size(); ++g) {
      const NodePoint& a = nodes[static_cast<size_t>(near[anchors[g]].index)];
      if (access_nodes_joined(nodes, near[anchors[g]].index, near[k].index,
                              great_circle_miles(a.lat, a.lon, c.lat, c.lon))) {
        break;
      }
    }
    if (g == anchors.size()) anchors.push_back(k);
    group_of[k] = g;
  }
  std::vector<int> group_votes(anchors.size(), 0);
  for (size_t k = 0; k < near.size(); ++k) group_votes[group_of[k]] += votes[k];
  const size_t best = static_cast<size_t>(std::max_element(group_votes.begin(), group_votes.end()) -
                                          group_votes.begin());
  std::vector<Near> out;
  for (size_t k = 0; k < near.size(); ++k) {
    if (group_of[k] == best) out.push_back(near[k]);
  }
  return out;
}

void put_u16(std::vector<unsigned char>* bytes, unsigned v) {
  bytes->push_back(static_cast<unsigned char>(v & 0xFF));
  bytes->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put_text(std::vector<unsigned char>* bytes, const std::string& text) {
  bytes->insert(bytes->end(), text.begin(), text.end());
}

// The bucket index over sorted records: bucket b starts at the first record
// of a bucket >= b. Fails on a bucket that holds more than one block read.
BuildResult<std::vector<unsigned>> bucket_index(const std::vector<PlaceRecord>& records) {
  std::vector<unsigned> bucket_first(kBucketsPerState * kUsStateCount + 1, 0);
  size_t r = 0;
  for (int b = 0; b < kBucketsPerState * kUsStateCount; ++b) {
    bucket_first[static_cast<size_t>(b)] = static_cast<unsigned>(r);
    const int s = b / kBucketsPerState, j = b % kBucketsPerState;
    while (r < records.size() && records[r].state == s && place_name_bucket(records[r].name) == j) ++r;
    const size_t size = r - bucket_first[static_cast<size_t>(b)];
    if (size > static_cast<size_t>(kMaxBucketRecords)) {
      return build_failure(printf_text("%zu places in state %s under letter %c: one bucket holds at most %d", size,
                                       kUsStates[s].abbreviation, j < 26 ? static_cast<char>('A' + j) : '*',
                                       kMaxBucketRecords));
    }
  }
  bucket_first.back() = static_cast<unsigned>(r);
  return bucket_first;
}

// Every place under its label, and its other spellings, in file order.
BuildResult<std::vector<PlaceRecord>> place_records(const PlaceBuild& places) {
  const std::vector<BuiltPlace>& pl = places.places;
  std::vector<PlaceRecord> records;
  records.reserve(pl.size() + places.alternates.size());
  for (size_t i = 0; i < pl.size(); ++i) {
    if (pl[i].state < 0 || pl[i].state >= kUsStateCount || pl[i].name.empty()) {
      return build_failure("a place without a state or a name");
    }
    records.push_back({pl[i].state, padded_place_name(pl[i].name), pl[i].label_zip, {}, false, static_cast<int>(i)});
  }
  for (const AlternateName& a : places.alternates) {
    if (a.place < 0 || static_cast<size_t>(a.place) >= pl.size() || a.name.empty()) continue;
    const BuiltPlace& p = pl[static_cast<size_t>(a.place)];
    records.push_back({p.state, padded_place_name(a.name), p.label_zip, {}, true, a.place});
  }
  if (records.size() > 65535) {
    return build_failure(printf_text("%zu place records: place numbers hold at most 65535", records.size()));
  }
  sort_place_records(&records);
  return records;
}

// Each zip code of the places to the record of its place's label; count:
// the zip codes indexed.
std::vector<uint16_t> zip_index_of(const PlaceBuild& places, const std::vector<PlaceRecord>& records,
                                   size_t* count) {
  const std::vector<BuiltPlace>& pl = places.places;
  std::vector<unsigned> record_of_place(pl.size(), 0);
  for (size_t r = 0; r < records.size(); ++r) {
    if (!records[r].other_spelling) record_of_place[static_cast<size_t>(records[r].place)] = static_cast<unsigned>(r + 1);
  }
  std::vector<uint16_t> zip_place(kZipIndexEntries, 0);
  *count = 0;
  for (const PostalCode& c : places.codes) {
    if (c.zip < 0 || c.zip >= static_cast<int>(kZipIndexEntries) || c.place < 0 ||
        static_cast<size_t>(c.place) >= pl.size()) {
      continue;
    }
    if (zip_place[static_cast<size_t>(c.zip)] == 0) ++*count;
    zip_place[static_cast<size_t>(c.zip)] = static_cast<uint16_t>(record_of_place[static_cast<size_t>(c.place)]);
  }
  return zip_place;
}

// The places no road reaches, by state, for the report.
void report_unreached(const PlaceBuild& places, const std::vector<size_t>& unreached,
                      const RoadLand* land, BuildLog* log) {
  if (land == nullptr || land->outline == nullptr) {
    log->lines.push_back("places no road reaches: not sought (no land outline)");
    return;
  }
  std::vector<int> by_state(kUsStateCount, 0);
  for (size_t i : unreached) ++by_state[static_cast<size_t>(places.places[i].state)];
  std::string states;
  for (int s = 0; s < kUsStateCount; ++s) {
    if (by_state[static_cast<size_t>(s)] > 0)
      states += printf_text(", %s %d", kUsStates[s].abbreviation, by_state[static_cast<size_t>(s)]);
  }
  log->lines.push_back(printf_text(
      "places no road reaches (on land of the outline that no road joined to the network runs on, "
      "or off its land with no road within %.0f miles), refused by the lookup: %zu%s%s",
      kShoreMiles, unreached.size(), states.empty() ? "" : "; ",
      states.empty() ? "" : states.c_str() + 2));
  std::vector<std::string> names;
  for (size_t i : unreached) names.push_back(place_text(places.places[i]));
  add_log_examples(log, names);
}

}  // namespace

void sort_place_records(std::vector<PlaceRecord>* records) {
  std::stable_sort(records->begin(), records->end(), [](const PlaceRecord& a, const PlaceRecord& b) {
    if (a.state != b.state) return a.state < b.state;
    const int bucket_a = place_name_bucket(a.name), bucket_b = place_name_bucket(b.name);
    if (bucket_a != bucket_b) return bucket_a < bucket_b;
    if (a.name != b.name) return a.name < b.name;
    if (a.other_spelling != b.other_spelling) return b.other_spelling;
    return a.place < b.place;
  });
}

BuildResult<PlaceFileBytes> encode_place_files(const std::vector<PlaceRecord>& records,
                                               const std::vector<uint16_t>& zip_index) {
  for (const PlaceRecord& rec : records) {
    if (rec.state < 0 || rec.state >= kUsStateCount) return build_failure("a place without a state or a name");
  }
  BuildResult<std::vector<unsigned>> buckets = bucket_index(records);
  if (!buckets) return buckets.status();
  PlaceFileBytes files;
  files.bucket_first = std::move(*buckets);
  for (const PlaceRecord& rec : records) {
    put_text(&files.alp, zip_text(rec.label_zip) + " " + rec.name + " " + kUsStates[rec.state].abbreviation);
    for (int k = 0; k < 3; ++k) {
      put_u16(&files.czn, rec.access.node[k]);
      put_u16(&files.czn, rec.access.offset[k]);
    }
  }
  for (uint16_t v : zip_index) put_u16(&files.zip, v);
  for (unsigned v : files.bucket_first) put_u16(&files.cpt, v);
  for (const UsState& s : kUsStates) put_text(&files.sta, std::string(s.abbreviation) + " ");
  for (const UsState& s : kUsStates) {
    std::string name = s.name;
    if (name == "District of Columbia") name = "Dist. of Columbia";
    std::string line = std::string(s.abbreviation) + "  " + name;
    line.resize(kStateListLineSize - 1, ' ');
    put_text(&files.stn, line + "\n");
  }
  return files;
}

BuildStatus write_place_file_bytes(const std::string& dir, const PlaceFileBytes& files) {
  const std::pair<const char*, const std::vector<unsigned char>*> named[] = {
      {"geocode.sta", &files.sta}, {"geocode.cpt", &files.cpt}, {"geocode.alp", &files.alp},
      {"geocode.czn", &files.czn}, {"geocode.zip", &files.zip}, {"geocode.stn", &files.stn}};
  for (const auto& [name, bytes] : named) {
    if (!write_bytes(dir + "/" + name, *bytes)) return build_failure("cannot write " + dir + "/" + name);
  }
  return {};
}

BuildResult<PlaceAccessChoice> place_access(const PlaceBuild& places,
                                            const std::vector<NodePoint>& nodes,
                                            const RoadLand* land) {
  const std::vector<BuiltPlace>& pl = places.places;
  PointGrid node_grid;
  build_grid(static_cast<int>(nodes.size()), [&](int i) { return nodes[static_cast<size_t>(i)].lat; },
             [&](int i) { return nodes[static_cast<size_t>(i)].lon; }, &node_grid);
  // The points of each place's codes (estimates left out: they are the
  // town's point or a guess), and the place's own point.
  std::vector<std::vector<std::pair<double, double>>> voters(pl.size());
  for (size_t i = 0; i < pl.size(); ++i) voters[i].emplace_back(pl[i].lat, pl[i].lon);
  for (const PostalCode& c : places.codes) {
    if (!c.estimated && c.place >= 0 && static_cast<size_t>(c.place) < pl.size()) {
      voters[static_cast<size_t>(c.place)].emplace_back(c.lat, c.lon);
    }
  }
  PlaceAccessChoice choice;
  choice.access.resize(pl.size());
  for (size_t i = 0; i < pl.size(); ++i) {
    if (land != nullptr && !road_reaches(*land, pl[i].lat, pl[i].lon)) {
      // A far zip code whose own point no road reaches (an estimate out at
      // sea) routes from its town, as the town's other codes do.
      const int town = pl[i].town;
      if (town >= 0 && static_cast<size_t>(town) < i &&
          choice.access[static_cast<size_t>(town)].node[0] != 0) {
        choice.access[i] = choice.access[static_cast<size_t>(town)];
      } else {
        choice.unreached.push_back(i);
      }
      continue;
    }
    const std::vector<Near> candidates = access_candidates(places, pl[i], node_grid, nodes);
    if (candidates.empty()) return build_failure("no access node for " + place_text(pl[i]));
    const std::vector<Near> near = serving_group(candidates, nodes, voters[i]);
    const double limit = std::min(near[0].miles * kAccessSpreadFactor + kAccessSpreadMiles,
                                  near[0].miles + kAccessSpreadMostMiles);
    PlaceAccessPairs access{};
    size_t pair = 0;
    std::vector<Near> chosen = choose_access(near, nodes, limit);
    keep_own_state_node(candidates, nodes, pl[i], &chosen);
    for (const Near& n : chosen) {
      const double tenths = std::round(n.miles * kLocalRoadFactor * 10.0);
      if (tenths > kMostAccessTenths) {
        return build_failure(printf_text("%s lies %.0f miles from the network", place_text(pl[i]).c_str(), n.miles));
      }
      access.node[pair] = static_cast<uint16_t>(n.index + 1);
      access.offset[pair] = static_cast<uint16_t>(tenths);
      ++pair;
    }
    choice.access[i] = access;
    if (near[0].miles > choice.farthest_miles) {
      choice.farthest_miles = near[0].miles;
      choice.farthest_place = i;
    }
  }
  return choice;
}

BuildResult<PlaceFileBytes> encode_places(const PlaceBuild& places,
                                          const std::vector<NodePoint>& nodes, BuildLog* log,
                                          const RoadLand* land) {
  const std::vector<BuiltPlace>& pl = places.places;
  if (pl.empty()) return build_failure("no places to write");
  if (nodes.empty()) return build_failure("no network nodes to give the places access");
  for (size_t v = 0; v < nodes.size(); ++v) {
    const NodePoint& n = nodes[v];
    if (!std::isfinite(n.lat) || !std::isfinite(n.lon) || std::fabs(n.lat) > 90 || std::fabs(n.lon) > 180) {
      return build_failure(printf_text("network node %zu has no valid coordinates", v));
    }
  }
  if (nodes.size() > 65535) {
    return build_failure(printf_text("%zu network nodes: access records hold at most 65535", nodes.size()));
  }
  BuildResult<std::vector<PlaceRecord>> records = place_records(places);
  if (!records) return records.status();
  // A bucket over its limit is refused before the access is sought.
  if (BuildResult<std::vector<unsigned>> buckets = bucket_index(*records); !buckets) return buckets.status();
  BuildResult<PlaceAccessChoice> access = place_access(places, nodes, land);
  if (!access) return access.status();
  if (access->unreached.size() == pl.size())
    return build_failure("no road of the network reaches any place");
  for (PlaceRecord& rec : *records) rec.access = access->access[static_cast<size_t>(rec.place)];
  size_t zips = 0;
  const std::vector<uint16_t> zip_index = zip_index_of(places, *records, &zips);
  BuildResult<PlaceFileBytes> files = encode_place_files(*records, zip_index);
  if (!files) return files;

  size_t largest = 0;
  int largest_bucket = 0;
  const std::vector<unsigned>& bucket_first = files->bucket_first;
  for (int b = 0; b < kBucketsPerState * kUsStateCount; ++b) {
    const size_t size = bucket_first[static_cast<size_t>(b) + 1] - bucket_first[static_cast<size_t>(b)];
    if (size > largest) {
      largest = size;
      largest_bucket = b;
    }
  }
  log->lines.push_back(printf_text("place records: %zu (%zu places, %zu other spellings); zip codes indexed: %zu",
                                   records->size(), pl.size(), records->size() - pl.size(), zips));
  log->lines.push_back(printf_text("largest bucket: %s %c, %zu records (limit %d)",
                                   kUsStates[largest_bucket / kBucketsPerState].abbreviation,
                                   largest_bucket % kBucketsPerState < 26
                                       ? static_cast<char>('A' + largest_bucket % kBucketsPerState)
                                       : '*',
                                   largest, kMaxBucketRecords));
  log->lines.push_back(printf_text("access: up to %zu of the %zu nearest nodes, nodes on roads not yet reached "
                                   "first; local roads %.1f x the straight line; "
                                   "farthest place from the network: %s, %.1f miles",
                                   kAccessPairs, kAccessCandidates, kLocalRoadFactor,
                                   place_text(pl[access->farthest_place]).c_str(), access->farthest_miles));
  report_unreached(places, access->unreached, land, log);
  return files;
}

BuildResult<PlaceFileBytes> write_place_files(const PlaceBuild& places,
                                              const std::vector<NodePoint>& nodes,
                                              const std::string& out_dir, BuildLog* log,
                                              const RoadLand* land) {
  BuildResult<PlaceFileBytes> files = encode_places(places, nodes, log, land);
  if (!files) return files;
  BuildStatus written = write_place_file_bytes(out_dir, *files);
  if (!written) return written;
  return files;
}
