// The contraction hierarchy: its file read and checked, and its queries.
//
// Keys are those of the search: cost x 2^16 + miles, summed in 64 bits. A
// key at or above that of UNREACHED is no path (the search never labels a
// node with it), so the hierarchy holds none and a sum with an unreached key
// stays at or above it.
#include "routing/hierarchy.h"

#include <algorithm>
#include <vector>
#include <bit>
#include <cstring>
#include <functional>
#include <mutex>

#include "base/messages.h"
#include "base/program_state.h"
#include "platform/checksum.h"
#include "platform/dos_files.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/search_context.h"
#include "storage/loader.h"

static_assert(std::endian::native == std::endian::little);

struct SweepLayout {
  std::once_flag made;
  uint32_t* first_block = nullptr;   // N + 1
  SweepArc* arc = nullptr;
};

namespace {

constexpr uint32_t kNoPath = static_cast<uint32_t>(SearchNode::key_of(UNREACHED, 0));
constexpr char kMagic[4] = {'W', 'L', 'C', 'H'};

uint32_t word32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

uint64_t file_size_for(uint64_t nodes, uint64_t arcs) {
  return kHierarchyHeaderSize + 4 * (nodes + 1) + 8 * arcs + 2 * nodes;
}

// The checks that follow the sizes: the ranks and the arcs within their
// ranges (every arc leads up, a shortcut's middle lies below it), so that no
// query reads outside the tables and every walk up or down the ranks ends.
bool hierarchy_sound(const NetworkHierarchy& h) {
  const uint32_t n = static_cast<uint32_t>(h.nodes);
  if (h.first_arc[0] != 0 || h.first_arc[n] != h.arcs) return false;
  for (uint32_t r = 0; r < n; ++r)
    if (h.first_arc[r] > h.first_arc[r + 1]) return false;
  std::fill(h.rank_of, h.rank_of + n, 0xFFFF);
  for (uint32_t r = 0; r < n; ++r) {
    const uint16_t v = h.node_at[r];
    if (v >= n || h.rank_of[v] != 0xFFFF) return false;
    h.rank_of[v] = static_cast<uint16_t>(r);
  }
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a) {
      const HierarchyArc& arc = h.arc[a];
      if (arc.head <= r || arc.head >= n || arc.key >= kNoPath) return false;
      if (arc.middle != kRoadArc && arc.middle >= r) return false;
    }
  return true;
}

using Entry = HierarchyWork::Entry;
constexpr uint32_t kFlags = 7;

inline bool is_final(const Entry& e, uint32_t g) {
  return (e.stamp & ~(kFlags & ~HierarchyWork::kFinal)) == (g | HierarchyWork::kFinal);
}

// The rank's key from the keys of its arcs' heads, which are final.
inline void settle(const NetworkHierarchy& h, Entry* entry, uint32_t r, uint32_t g) {
  Entry& e = entry[r];
  const bool upward = (e.stamp & ~HierarchyWork::kWaiting) == (g | HierarchyWork::kUpward);
  uint64_t best = upward ? e.key : kNoPath;
  for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a) {
    const uint64_t through = uint64_t{entry[h.arc[a].head].key} + h.arc[a].key;
    best = through < best ? through : best;
  }
  e.key = static_cast<uint32_t>(best);
  e.stamp = g | HierarchyWork::kFinal | (upward ? HierarchyWork::kUpward : 0);
}

}   // namespace

uint32_t network_checksum(const NetworkTables& tables, int32_t nodes) {
  const uint32_t n = static_cast<uint32_t>(nodes);
  const uint32_t links = tables.first_link[n];
  const struct {
    const uint16_t* words;
    uint32_t count;
  } files[] = {{tables.first_link, n + 1},
               {tables.link_node, links},
               {tables.link_edge, links},
               {tables.edge_cost, links / 2},
               {tables.edge_length, links / 2}};
  uint32_t crc = 0;
  uint64_t length = 0;
  for (const auto& file : files) {
    crc = platform::cksum_update(crc, reinterpret_cast<const uint8_t*>(file.words),
                                 2 * size_t{file.count});
    length += 2 * uint64_t{file.count};
  }
  return platform::cksum_finish(crc, length);
}

bool read_hierarchy(uint8_t* bytes, uint32_t size, const NetworkTables& tables, int32_t nodes,
                    NetworkHierarchy& out) {
  out = NetworkHierarchy{};
  if (size < kHierarchyHeaderSize || std::memcmp(bytes, kMagic, 4) != 0 ||
      word32(bytes + 4) != kHierarchyVersion || nodes <= 0 ||
      word32(bytes + 8) != static_cast<uint32_t>(nodes))
    return false;
  const uint32_t arcs = word32(bytes + 12);
  if (file_size_for(static_cast<uint64_t>(nodes), arcs) != size) return false;
  if (platform::posix_cksum(bytes + kHierarchyHeaderSize, size - kHierarchyHeaderSize) !=
      word32(bytes + 20))
    return false;
  if (network_checksum(tables, nodes) != word32(bytes + 16)) return false;
  const uint32_t n = static_cast<uint32_t>(nodes);
  NetworkHierarchy h;
  h.nodes = nodes;
  h.arcs = arcs;
  h.first_arc = reinterpret_cast<const uint32_t*>(bytes + kHierarchyHeaderSize);
  h.arc = reinterpret_cast<const HierarchyArc*>(bytes + kHierarchyHeaderSize + 4 * (n + 1));
  h.node_at = reinterpret_cast<const uint16_t*>(bytes + kHierarchyHeaderSize + 4 * (n + 1) +
                                                8 * size_t{arcs});
  h.rank_of = reinterpret_cast<uint16_t*>(far_alloc(2 * n));
  if (!hierarchy_sound(h)) {
    far_free(h.rank_of);
    return false;
  }
  h.sweep = new SweepLayout;
  out = h;
  return true;
}

void free_hierarchy(NetworkHierarchy& hierarchy) {
  far_free(hierarchy.rank_of);
  if (hierarchy.sweep != nullptr) {
    far_free(hierarchy.sweep->first_block);
    far_free(hierarchy.sweep->arc);
    delete hierarchy.sweep;
  }
  far_free(hierarchy.block);
  hierarchy = NetworkHierarchy{};
}

void load_network_hierarchy() {
  NetworkHierarchy* held = const_cast<NetworkHierarchy*>(network.hierarchy);
  if (held != nullptr) free_hierarchy(*held);
  network.hierarchy = nullptr;
  const std::string path = compose_path(program.program_drive, program.program_dir,
                                        program.network_name, kHierarchyExtension);
  if (!platform::dos_exists(path)) {
    delete held;
    return;
  }
  uint32_t size = 0;
  uint8_t* block = load_file(program.program_drive, program.program_dir, program.network_name,
                             kHierarchyExtension, &size);
  if (held == nullptr) held = new NetworkHierarchy;
  if (!read_hierarchy(block, size, network, program.node_count, *held)) {
    far_free(block);
    delete held;
    refuse_installation();
  }
  held->block = block;
  network.hierarchy = held;
}

void alloc_hierarchy_work(HierarchyWork& work, int32_t nodes) {
  if (work.nodes == nodes) return;
  free_hierarchy_work(work);
  const uint32_t n = static_cast<uint32_t>(nodes);
  work.entry = reinterpret_cast<Entry*>(far_alloc(sizeof(Entry) * n));
  work.below = reinterpret_cast<uint16_t*>(far_alloc(2 * n));
  work.swept = reinterpret_cast<uint32_t*>(far_alloc(4 * (n + 1)));
  work.waiting = reinterpret_cast<uint64_t*>(far_alloc(8 * (n / 64 + 1)));
  work.nodes = nodes;
  work.generation = 0;
}

void free_hierarchy_work(HierarchyWork& work) {
  far_free(work.entry);
  far_free(work.below);
  far_free(work.swept);
  far_free(work.waiting);
  work = HierarchyWork{};
}

void hierarchy_begin(const NetworkHierarchy& h, HierarchyWork& work, const uint16_t* seed_node,
                     const uint32_t* seed_key, int count) {
  if (++work.generation >= (1u << 29)) {   // the stamps start again
    for (int32_t r = 0; r < work.nodes; ++r) work.entry[r].stamp = 0;
    work.generation = 1;
  }
  const uint32_t g = work.generation << 3;
  Entry* entry = work.entry;
  uint32_t low = static_cast<uint32_t>(h.nodes);
  for (int i = 0; i < count; ++i) {
    const uint32_t r = h.rank_of[seed_node[i]];
    if ((entry[r].stamp & ~kFlags) != g) {
      entry[r] = {seed_key[i], g | HierarchyWork::kUpward};
      work.below[r] = static_cast<uint16_t>(r);
      work.waiting[r / 64] |= uint64_t{1} << (r % 64);
      low = std::min(low, r);
    } else if (seed_key[i] < entry[r].key) {
      entry[r].key = seed_key[i];
    }
  }
  // Up, the lowest rank first: every arc leads to a higher rank, so a rank's
  // upward key is final when it is taken.
  const uint32_t words = static_cast<uint32_t>(h.nodes) / 64 + 1;
  for (uint32_t w = low / 64; w < words; ++w) {
    while (work.waiting[w] != 0) {
      const uint32_t r = w * 64 + static_cast<uint32_t>(std::countr_zero(work.waiting[w]));
      work.waiting[w] &= work.waiting[w] - 1;
      const uint64_t at = entry[r].key;
      // Stalled: a higher rank reached already gives r a cheaper key down an
      // arc, so r's upward key is not its key and it leads to no rank's
      // (every node of a cheapest upward path has its key as upward key).
      bool stalled = false;
      for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1] && !stalled; ++a) {
        const Entry& above = entry[h.arc[a].head];
        stalled = (above.stamp & ~kFlags) == g && uint64_t{above.key} + h.arc[a].key < at;
      }
      if (stalled) continue;
      for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a) {
        const HierarchyArc& arc = h.arc[a];
        const uint64_t through = at + arc.key;
        Entry& to = entry[arc.head];
        if ((to.stamp & ~kFlags) != g) {
          to = {static_cast<uint32_t>(through < kNoPath ? through : kNoPath),
                g | HierarchyWork::kUpward};
          work.below[arc.head] = static_cast<uint16_t>(r);
          work.waiting[arc.head / 64] |= uint64_t{1} << (arc.head % 64);
        } else if (through < to.key) {
          to.key = static_cast<uint32_t>(through);
          work.below[arc.head] = static_cast<uint16_t>(r);
        }
      }
    }
  }
}

uint32_t hierarchy_key(const NetworkHierarchy& h, HierarchyWork& work, uint16_t v) {
  const uint32_t g = work.generation << 3;
  Entry* entry = work.entry;
  const uint32_t r0 = h.rank_of[v];
  if (is_final(entry[r0], g)) return entry[r0].key;
  // The ranks of v's upward closure not worked out yet, marked waiting.
  auto take = [&](uint32_t r) {
    Entry& e = entry[r];
    if ((e.stamp & ~kFlags) != g) e = {kNoPath, g};
    e.stamp |= HierarchyWork::kWaiting;
    work.waiting[r / 64] |= uint64_t{1} << (r % 64);
    work.stack.push_back(static_cast<uint16_t>(r));
  };
  uint32_t high = r0;
  work.stack.clear();
  take(r0);
  while (!work.stack.empty()) {
    const uint32_t r = work.stack.back();
    work.stack.pop_back();
    for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a) {
      const uint32_t head = h.arc[a].head;
      const uint32_t stamp = entry[head].stamp;
      if ((stamp & ~kFlags) == g &&
          (stamp & (HierarchyWork::kFinal | HierarchyWork::kWaiting)) != 0)
        continue;
      high = std::max(high, head);
      take(head);
    }
  }
  // Then down, the highest first: the heads of each are final by then.
  for (uint32_t w = high / 64 + 1; w-- > r0 / 64;) {
    while (work.waiting[w] != 0) {
      const uint32_t r = w * 64 + 63 - static_cast<uint32_t>(std::countl_zero(work.waiting[w]));
      work.waiting[w] &= ~(uint64_t{1} << (r % 64));
      settle(h, entry, r, g);
    }
  }
  return entry[r0].key;
}

namespace {

// The arc of rank r to rank head.
const HierarchyArc* arc_to(const NetworkHierarchy& h, uint32_t r, uint32_t head) {
  for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a)
    if (h.arc[a].head == head) return &h.arc[a];
  return nullptr;
}

// The ranks of the roads an arc between ranks from and to stands for, from
// `from` (left out) to `to`, appended.
void unpack(const NetworkHierarchy& h, uint32_t from, uint32_t to, std::vector<uint16_t>& ranks) {
  const HierarchyArc* arc = from < to ? arc_to(h, from, to) : arc_to(h, to, from);
  if (arc != nullptr && arc->middle != kRoadArc) {
    unpack(h, from, arc->middle, ranks);
    unpack(h, arc->middle, to, ranks);
    return;
  }
  ranks.push_back(static_cast<uint16_t>(to));
}

}   // namespace

void hierarchy_path(const NetworkHierarchy& h, HierarchyWork& work, uint16_t v,
                    std::vector<uint16_t>& nodes) {
  nodes.clear();
  const uint32_t g = work.generation << 3;
  Entry* entry = work.entry;
  uint32_t r = h.rank_of[v];
  if (!is_final(entry[r], g) || entry[r].key >= kNoPath) return;
  // Up from v while a higher rank explains its key (its heads' keys worked
  // out first where a path of an earlier call left a rank without them),
  // then down the ranks the upward search came by, to the seed.
  std::vector<uint16_t>& descent = work.descent;
  descent.assign(1, static_cast<uint16_t>(r));
  for (;;) {
    const HierarchyArc* up = nullptr;
    bool heads_final = true;
    for (int pass = 0; pass < 2 && up == nullptr && (pass == 0 || !heads_final); ++pass) {
      for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1] && up == nullptr; ++a) {
        const uint32_t head = h.arc[a].head;
        if (pass == 1 && !is_final(entry[head], g)) hierarchy_key(h, work, h.node_at[head]);
        if (!is_final(entry[head], g)) {
          heads_final = false;
          continue;
        }
        if (uint64_t{entry[head].key} + h.arc[a].key == entry[r].key) up = &h.arc[a];
      }
    }
    if (up == nullptr) break;
    r = up->head;
    descent.push_back(static_cast<uint16_t>(r));
  }
  std::vector<uint16_t>& climb = work.climb;   // from the top down to the seed
  climb.assign(1, static_cast<uint16_t>(r));
  while ((entry[r].stamp & HierarchyWork::kUpward) != 0 && work.below[r] != r) {
    r = work.below[r];
    climb.push_back(static_cast<uint16_t>(r));
  }
  // The path from the seed: up the climb, then down the descent, each arc
  // unpacked into roads; each node's key the seed's and the roads' keys.
  std::vector<uint16_t>& ranks = work.ranks;
  ranks.assign(1, climb.back());
  for (size_t i = climb.size(); i-- > 1;) unpack(h, climb[i], climb[i - 1], ranks);
  for (size_t i = descent.size(); i-- > 1;) unpack(h, descent[i], descent[i - 1], ranks);
  uint64_t key = entry[ranks.front()].key;
  for (size_t i = 0; i < ranks.size(); ++i) {
    const uint32_t rank = ranks[i];
    if (i > 0) {
      const HierarchyArc* road = arc_to(h, std::min<uint32_t>(ranks[i - 1], rank),
                                        std::max<uint32_t>(ranks[i - 1], rank));
      key += road != nullptr ? road->key : 0;
    }
    Entry& e = entry[rank];
    if (!is_final(e, g)) {
      const bool upward = (e.stamp & ~kFlags) == g && (e.stamp & HierarchyWork::kUpward) != 0;
      e = {static_cast<uint32_t>(key),
           g | HierarchyWork::kFinal | (upward ? HierarchyWork::kUpward : 0)};
    }
    nodes.push_back(h.node_at[rank]);
  }
}

namespace {

void make_sweep_layout(const NetworkHierarchy& h, SweepLayout& layout) {
  const uint32_t n = static_cast<uint32_t>(h.nodes);
  uint32_t blocks = 0;
  for (uint32_t r = 0; r < n; ++r)
    blocks += (h.first_arc[r + 1] - h.first_arc[r] + kSweepBlock - 1) / kSweepBlock;
  layout.first_block = reinterpret_cast<uint32_t*>(far_alloc(4 * (n + 1)));
  layout.arc = reinterpret_cast<SweepArc*>(
      far_alloc(static_cast<uint32_t>(sizeof(SweepArc)) * (blocks + 1) * kSweepBlock));
  uint32_t at = 0;
  for (uint32_t r = 0; r < n; ++r) {
    layout.first_block[r] = at / kSweepBlock;
    for (uint32_t a = h.first_arc[r]; a < h.first_arc[r + 1]; ++a)
      layout.arc[at++] = {h.arc[a].key, h.arc[a].head};
    while (at % kSweepBlock != 0) layout.arc[at++] = {0, n};
  }
  layout.first_block[n] = at / kSweepBlock;
}

}   // namespace

void hierarchy_sweep(const NetworkHierarchy& h, HierarchyWork& work) {
  SweepLayout& layout = *h.sweep;
  std::call_once(layout.made, make_sweep_layout, std::cref(h), std::ref(layout));
  // Into a table of keys alone, which the sweep reads most: half the bytes
  // of the query's entries.
  const uint32_t upward = work.generation << 3 | HierarchyWork::kUpward;
  const Entry* entry = work.entry;
  uint32_t* key = work.swept;
  const uint32_t* first_block = layout.first_block;
  const SweepArc* arc = layout.arc;
  key[h.nodes] = kNoPath;
  for (uint32_t r = static_cast<uint32_t>(h.nodes); r-- > 0;) {
    uint64_t best = entry[r].stamp == upward ? entry[r].key : kNoPath;
    for (uint32_t b = first_block[r]; b < first_block[r + 1]; ++b) {
      const SweepArc* four = arc + b * kSweepBlock;
      const uint64_t t0 = uint64_t{key[four[0].head]} + four[0].key;
      const uint64_t t1 = uint64_t{key[four[1].head]} + four[1].key;
      const uint64_t t2 = uint64_t{key[four[2].head]} + four[2].key;
      const uint64_t t3 = uint64_t{key[four[3].head]} + four[3].key;
      const uint64_t m01 = t0 < t1 ? t0 : t1;
      const uint64_t m23 = t2 < t3 ? t2 : t3;
      const uint64_t m = m01 < m23 ? m01 : m23;
      best = m < best ? m : best;
    }
    key[r] = static_cast<uint32_t>(best);
  }
}
