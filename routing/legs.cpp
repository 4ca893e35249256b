// Accounting of a path: the leg's mileage, the miles per state (toll and
// toll-free) and, for a sink that takes them (the route report of edition 2,
// the mileage service's stretches), one 64-byte leg record per stretch of
// road. Everything it reads is shared and read-only (the junction names are
// held in memory), and it writes only to the mileage and the sink it is
// handed, so paths are accounted on several threads at once.
//
// Leg record columns: 2-3 state, 6 "$" on a toll road, 8-15 route text,
// 16-22 miles "%5d.%1d", 23 "e" on a local road, 26-46 the end of the stretch
// (a junction's name, a place, or a description of an unnamed junction),
// 47-62 leg and trip totals "%6ld.%1ld%6ld.%1ld", 63 a zero byte.
#include "routing/legs.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/program_state.h"
#include "places/places.h"
#include "routing/network.h"
#include "routing/network_format.h"

StateMileage state_mileage;

void clear_state_mileage() { std::memset(&state_mileage, 0, sizeof state_mileage); }

namespace {

constexpr int kStateMileageEntries = 2 * kTollStateOffset;

// Miles of a state index outside the table (a place record that could not be
// read) count in the leg's total only.
void add_state_miles(StateMileage& mileage, int32_t entry, uint16_t miles) {
  if (entry >= 0 && entry < kStateMileageEntries) mileage.miles[entry] += miles;
}

uint16_t route_of(const NetworkTables& tables, uint16_t edge) {
  return tables.edge_route != nullptr ? tables.edge_route[edge] : 0;
}

// Copies text into the record from column col, never past byte 62.
void lay_text(char* record, int col, const char* text, size_t length) {
  for (size_t i = 0; i < length && col + static_cast<int>(i) < kLegRecordSize - 1; ++i)
    record[col + static_cast<int>(i)] = text[i];
}

void lay_text(char* record, int col, const char* text) {
  lay_text(record, col, text, std::strlen(text));
}

void lay_state(char* record, int col, int16_t state) {
  char abbreviation[3];
  lay_text(record, col, state_abbreviation(state, abbreviation), 2);
}

bool is_road(uint16_t route) { return route % 1000 != 0; }

// Up to two roads of a junction for its description, in this order: the
// stretch's own road, the road that follows, then the other roads that meet
// there, lowest route number first (Interstates, US highways ...). The
// number found.
int roads_at(const NetworkTables& tables, uint16_t node, uint16_t route, uint16_t route2,
             uint16_t roads[2]) {
  int count = 0;
  auto add = [&](uint16_t r) {
    if (is_road(r) && count < 2 && (count == 0 || roads[0] != r)) roads[count++] = r;
  };
  add(route);
  add(route2);
  if (count < 2 && tables.edge_route != nullptr && tables.first_link != nullptr &&
      int32_t{node} < node_count()) {
    uint16_t lowest = 0;
    for (uint32_t l = tables.first_link[node]; l < tables.first_link[node + 1]; ++l) {
      const uint16_t r = tables.edge_route[tables.link_edge[l]];
      if (is_road(r) && r != route && r != route2 && (lowest == 0 || r < lowest)) lowest = r;
    }
    add(lowest);
  }
  return count;
}

// The end of a stretch at a junction without a name, from the stretch (route,
// state) and the one that follows it (route2, state code2). Where a local
// road meets the network, the junction is told by the roads that meet there
// ("Jct I-10+US-90"), or by the local road and the one road ("Jct Local+I-10").
void describe_junction(const NetworkTables& tables, char* record, uint16_t node, uint16_t route,
                       int16_t state, uint16_t route2, uint16_t state_code2) {
  std::memset(record + 26, ' ', 20);
  const int16_t state2 = static_cast<int16_t>(state_code2 % kTollStateOffset);
  if (route == route2 && state == state2) {
    lay_text(record, 27, "Toll Barrier");
    lay_state(record, 43, state);
  } else if (route == route2) {
    lay_state(record, 27, state);
    record[29] = '/';
    lay_state(record, 30, state2);
    lay_text(record, 33, "State Line");
  } else {
    uint16_t roads[2] = {0, 0};
    const int count = roads_at(tables, node, route, route2, roads);
    if (count == 1) {
      // The local road before or after the one road.
      roads[1] = is_road(route) ? 0 : roads[0];
      roads[0] = is_road(route) ? roads[0] : 0;
    }
    if (count == 0) {
      lay_text(record, 27, "Junction");   // a network without route numbers
      return;
    }
    char first[9], second[9], text[24] = "Jct ";
    route_text(roads[0], roads[0] == route ? state : state2, first);
    route_text(roads[1], roads[1] == route ? state : state2, second);
    size_t at = 4;
    for (const char* part :
         {static_cast<const char*>(first), "+", static_cast<const char*>(second), " "})
      for (; *part != '\0'; ++part) text[at++] = *part;
    lay_text(record, 27, text, at);
  }
}

}  // namespace

void route_text(uint16_t route, int16_t state, char* out) {
  char text[9];
  std::memset(text, ' ', sizeof text);
  const unsigned n = route % 1000u;
  const unsigned route_class = route / 1000u;
  if (route == 0 || n == 0) {
    std::memcpy(text, "Local", 5);
  } else {
    // n is 1-999: its digits from position 4.
    int at = 4;
    if (n >= 100) text[at++] = static_cast<char>('0' + n / 100);
    if (n >= 10) text[at++] = static_cast<char>('0' + n / 10 % 10);
    text[at] = static_cast<char>('0' + n % 10);
    text[3] = '-';
    switch (route_class) {
      case 1: text[2] = 'I'; break;
      case 2: std::memcpy(text + 1, "US", 2); break;
      case 3: {
        char abbreviation[3];
        std::memcpy(text + 1, state_abbreviation(state, abbreviation), 2);
        break;
      }
      case 4: std::memcpy(text, "Lcl", 3); break;
      case 5:
        if (places.route_names != nullptr && n * kRouteNameSize <= places.route_names_size)
          std::memcpy(text + 1, places.route_names + (n - 1) * kRouteNameSize,
                      kRouteNameSize);
        else
          std::memset(text + 1, ' ', kRouteNameSize);   // a name the table lacks
        break;
      default: break;
    }
  }
  int length = 0;
  for (int i = 0; i < 8; ++i)
    if (text[i] != ' ') out[length++] = text[i];
  out[length] = '\0';
}

void write_leg_record(const LegRecordSink& sink, const NetworkTables& tables, uint16_t route,
                      int16_t state, uint16_t junction, uint16_t miles, int32_t leg_total,
                      int32_t trip_total, uint16_t place, uint16_t route2, uint16_t state_code2,
                      uint16_t toll_part, const StretchSpan& span) {
  if (sink.records == nullptr) return;
  char record[kLegRecordSize];
  std::memset(record, ' ', sizeof record);
  if (place != 0) {
    char label[kPlaceLabelSize + 1];
    read_place_record(place, label);
    std::memcpy(record + 20, label, kPlaceLabelSize);
    std::memset(record + 20, ' ', 5);            // no zip
    std::memcpy(record + 43, record + 40, 2);    // state after the name
    std::memset(record + 40, ' ', 2);
  } else {
    char name[kJunctionRecordSize];
    read_junction_name(junction, name);
    std::memcpy(record + 26, name, kJunctionRecordSize);
    std::memcpy(record + 43, record + 39, 2);
    std::memset(record + 39, ' ', 2);
    if (record[26] == ' ')
      describe_junction(tables, record, junction, route, state, route2, state_code2);
  }

  char text[24];
  route_text(route, state, text);
  lay_text(record, 8, text);
  lay_state(record, 2, state);
  if (toll_part > 0) record[6] = '$';

  format_tenths(text, sizeof text, 5, static_cast<int16_t>(miles));
  std::memcpy(record + 16, text, 7);   // a value outside the format's width is cut
  record[23] = route == 0 ? 'e' : ' ';

  char totals[48];
  const int leg_width = format_tenths(totals, sizeof totals, 6, leg_total);
  format_tenths(totals + leg_width, static_cast<int>(sizeof totals) - leg_width, 6, trip_total);
  std::memcpy(record + 47, totals, 16);
  record[63] = '\0';

  sink.records(sink.self, record, miles, span);
}

int32_t account_path(const PathStep* steps, int count, uint16_t last_node, uint16_t start_place,
                     uint16_t start_access, uint16_t destination_place, uint16_t end_access,
                     int32_t base, PathVariant variant, StateMileage& mileage,
                     const NetworkTables& tables, LegRecordSink* sink) {
  const bool records = sink != nullptr && sink->records != nullptr;
  if (sink != nullptr && sink->path != nullptr)
    sink->path(sink->self, AccountedPath{steps, count, last_node, start_place, start_access,
                                         destination_place, end_access, base, variant});
  int32_t total = 0;
  uint16_t miles = start_access;
  int16_t s = place_state(start_place);
  uint16_t toll = 0;
  uint16_t r = 0;
  // The open stretch's first step and its local access miles.
  int first = 0;
  uint16_t access = start_access;
  for (int i = 0; i < count; ++i) {
    const uint16_t k = steps[i].edge;
    const uint16_t code = tables.edge_state[k];
    const uint16_t rk = route_of(tables, k);
    if (code != s + toll || rk != r) {
      total += miles;
      add_state_miles(mileage, s + toll, miles);
      if (records && miles > 0)
        write_leg_record(*sink, tables, r, s, steps[i].node, miles, total, base + total, 0, rk,
                         code, toll, StretchSpan{first, i, access});
      miles = 0;
      first = i;
      access = 0;
    }
    miles = static_cast<uint16_t>(miles + tables.edge_length[k]);
    s = static_cast<int16_t>(code % kTollStateOffset);
    toll = static_cast<uint16_t>(code - s);
    r = rk;
  }

  const int16_t d = place_state(destination_place);
  // Miles of the open stretch already counted in the state of their road.
  uint16_t counted = 0;
  // The road stretch ends at the last node where the destination's access
  // follows, and also where the road lies in another state than the
  // destination (a town on the state line, its access node on the line):
  // its miles stay with the state of their road either way.
  if (end_access > 0 || (count > 0 && s != d)) {
    if (r == 0 && count > 0) {
      // Without route numbers (edition 1, batch jobs) the road stretch runs
      // on into the destination's access; its miles still belong to the
      // state and toll status of the road, as they do with route numbers.
      add_state_miles(mileage, s + toll, miles);
      counted = miles;
      if (variant == PathVariant::leg) toll = 0;
    } else if (r != 0) {
      // Leaving the network: the next stretch is the destination's local
      // access, so the junction is described against route 0 there.
      total += miles;
      add_state_miles(mileage, s + toll, miles);
      if (records)
        write_leg_record(*sink, tables, r, s, last_node, miles, total, base + total, 0, 0,
                         static_cast<uint16_t>(d >= 0 ? d : s), toll,
                         StretchSpan{first, count, access});
      miles = 0;
      first = count;
      access = 0;
      r = 0;
      if (variant == PathVariant::leg) toll = 0;
    }
    miles = static_cast<uint16_t>(miles + end_access);
    access = static_cast<uint16_t>(access + end_access);
  }

  total += miles;
  if (d >= 0)
    add_state_miles(mileage, variant == PathVariant::tree ? d : d + toll,
                    static_cast<uint16_t>(miles - counted));
  if (records)
    write_leg_record(*sink, tables, r, d, last_node, miles, total, base + total, destination_place,
                     0, 0, 0, StretchSpan{first, count, access});
  return total;
}

int format_tenths(char* out, int size, int width, int64_t tenths) {
  if (tenths >= 0 && width < 32 && size > 40) {
    // The common case by hand: batch jobs print millions of these.
    char digits[24];
    int count = 0;
    int64_t whole = tenths / 10;
    if (whole < 100000000) {   // the usual case, in 32 bits, whose division is cheaper
      uint32_t small = static_cast<uint32_t>(whole);
      do {
        digits[count++] = static_cast<char>('0' + small % 10);
        small /= 10;
      } while (small > 0);
    } else {
      do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
      } while (whole > 0);
    }
    int at = 0;
    for (int pad = width - count; pad > 0; --pad) out[at++] = ' ';
    while (count > 0) out[at++] = digits[--count];
    out[at++] = '.';
    out[at++] = static_cast<char>('0' + tenths % 10);
    out[at] = '\0';
    return at;
  }
  const int n = std::snprintf(out, static_cast<size_t>(size), "%*lld.%1lld", width,
                              static_cast<long long>(tenths / 10),
                              static_cast<long long>(tenths % 10));
  return n < size ? n : size - 1;
}
