// The place files and the lookups of a place by zip code or by name and state.
//
// The state table, route names and bucket index are loaded whole; so are the
// place file, access file, zip index and junction names once they are
// checked, together with each place's state index. The files are checked
// against each other once, when they are opened: a length that does not fit,
// a bucket or zip entry outside the place file, or a place in a state the
// state table lacks is refused as a damaged installation, so the lookups can
// trust every entry.
#include "places/places.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "places/place_format.h"
#include "places/place_names.h"
#include "platform/dos_files.h"
#include "screen/pick_list.h"
#include "storage/loader.h"

PlaceTables places;

namespace {

int open_fixed(const char* path) {
  int handle = platform::dos_open_read(path);
  if (handle < 0) fatal_error(platform::dos_exists(path) ? kFatalFileNotOpened : kFatalFileMissing);
  return handle;
}

uint16_t word_at(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Index of a 3-character state table entry ("PA "), or -1.
int16_t find_state(const char* entry) {
  const uint32_t count = places.state_table_size / 3;
  for (uint32_t s = 0; s < count; ++s)
    if (std::memcmp(places.state_table + 3 * s, entry, 3) == 0) return static_cast<int16_t>(s);
  return -1;
}

// Reads a file in pieces and hands each to check; false when a read falls short.
template <typename Check>
bool scan_file(int handle, uint32_t size, uint32_t piece, Check check) {
  uint8_t* buffer = far_alloc(piece);
  bool whole = true;
  for (uint32_t at = 0; at < size && whole; at += piece) {
    uint32_t count = size - at < piece ? size - at : piece;
    if (read_at(handle, at, buffer, count) != static_cast<int32_t>(count))
      whole = false;
    else
      check(buffer, count);
  }
  far_free(buffer);
  return whole;
}

void check_place_files() {
  const uint32_t states = places.state_table_size / 3;
  if (places.state_table_size % 3 != 0 || states > kStateCount) refuse_installation();
  for (uint32_t s = 0; s < states; ++s)
    if (places.state_table[3 * s + 2] != ' ') refuse_installation();

  const int32_t label_bytes = platform::dos_file_length(places.place_file);
  if (label_bytes < 0 || label_bytes % kPlaceLabelSize != 0 ||
      label_bytes / kPlaceLabelSize > 65535)
    refuse_installation();
  places.place_count = static_cast<uint32_t>(label_bytes / kPlaceLabelSize);
  if (platform::dos_file_length(places.access_file) !=
          static_cast<int32_t>(places.place_count * kPlaceAccessSize) ||
      platform::dos_file_length(places.zip_file) != static_cast<int32_t>(2 * kZipEntries))
    refuse_installation();

  // Buckets run in order through the place file, 27 for each state.
  if (places.bucket_entries < kBucketsPerState * states + 1) refuse_installation();
  for (uint32_t b = 0; b < kBucketsPerState * states; ++b)
    if (places.bucket_index[b] > places.bucket_index[b + 1]) refuse_installation();
  if (places.bucket_index[kBucketsPerState * states] > places.place_count) refuse_installation();

  bool fits = true;
  const uint32_t count = places.place_count;
  bool read = scan_file(places.zip_file, 2 * kZipEntries, 20000,
                        [&](const uint8_t* bytes, uint32_t size) {
                          for (uint32_t i = 0; i < size; i += 2)
                            if (word_at(bytes + i) > count) fits = false;
                        });
  if (!read || !fits) refuse_installation();
  read = scan_file(places.place_file, places.place_count * kPlaceLabelSize,
                   kMaxBucketRecords * kPlaceLabelSize,
                   [&](const uint8_t* bytes, uint32_t size) {
                     for (uint32_t i = 0; i < size; i += kPlaceLabelSize) {
                       char entry[3] = {static_cast<char>(bytes[i + 20]),
                                        static_cast<char>(bytes[i + 21]), ' '};
                       if (find_state(entry) < 0) fits = false;
                     }
                   });
  if (!read || !fits) refuse_installation();
}

// A whole file of size bytes in a new block; fatal error 9 when it reads short.
uint8_t* hold_file(int handle, uint32_t size) {
  uint8_t* block = far_alloc(size);
  if (read_at(handle, 0, block, size) != static_cast<int32_t>(size)) {
    far_free(block);
    refuse_installation();
  }
  return block;
}

// After the checks: the place file, access file and zip index in memory, and
// the state index of every place, found once instead of at every leg.
void hold_place_records() {
  const uint32_t count = places.place_count;
  if (count == 0) return;
  places.place_records = hold_file(places.place_file, count * kPlaceLabelSize);
  places.access_records = hold_file(places.access_file, count * kPlaceAccessSize);
  uint8_t* zips = hold_file(places.zip_file, 2 * kZipEntries);
  uint16_t* index = reinterpret_cast<uint16_t*>(zips);
  for (uint32_t z = 0; z < kZipEntries; ++z) index[z] = word_at(zips + 2 * z);
  places.zip_index = index;
  int8_t* states = reinterpret_cast<int8_t*>(far_alloc(count));
  for (uint32_t p = 0; p < count; ++p) {
    const uint8_t* label = places.place_records + p * kPlaceLabelSize;
    const char entry[3] = {static_cast<char>(label[20]), static_cast<char>(label[21]), ' '};
    states[p] = static_cast<int8_t>(find_state(entry));
  }
  places.place_states = states;
}

// The junction names, one record per node (the network's check holds the
// file to the node count).
void hold_junction_names() {
  const int32_t bytes = platform::dos_file_length(places.junction_file);
  if (bytes < kJunctionRecordSize) return;
  if (bytes > 65536 * kJunctionRecordSize) refuse_installation();   // more than nodes can be
  const uint32_t count = static_cast<uint32_t>(bytes / kJunctionRecordSize);
  places.junction_names = hold_file(places.junction_file, count * kJunctionRecordSize);
  places.junction_count = count;
}

// The state index of a name entry's last two characters, or -1 after message 3.
int16_t entry_state(const char* text, size_t length, int16_t& message) {
  char entry[3] = {text[length - 2], text[length - 1], ' '};
  int16_t s = find_state(entry);
  if (s < 0) message = kStateNotFound;
  return s;
}

// The records of the bucket of state s and first character c, in a new block
// (the caller frees it), or null after message 1.
uint8_t* read_bucket(int16_t s, char c, uint16_t* first, uint16_t* count, int16_t& message) {
  const uint32_t b = kBucketsPerState * static_cast<uint32_t>(s) +
                     (c >= 'A' && c <= 'Z' ? static_cast<uint32_t>(c - 'A') : 26u);
  *first = places.bucket_index[b];
  *count = static_cast<uint16_t>(places.bucket_index[b + 1] - *first);
  uint8_t* records = nullptr;
  if (*count > 0 && *count <= kMaxBucketRecords && places.place_records != nullptr &&
      uint32_t{*first} + *count <= places.place_count) {
    const uint32_t bytes = uint32_t{*count} * kPlaceLabelSize;
    records = far_alloc(bytes);
    std::memcpy(records, places.place_records + uint32_t{*first} * kPlaceLabelSize, bytes);
  }
  if (records == nullptr) message = kCityNotFound;
  return records;
}

// False for a place whose access record holds no node: no road reaches it
// (an island without a bridge). Without access records nothing is known.
bool reached_by_road(uint32_t record) {
  if (places.access_records == nullptr || record >= places.place_count) return true;
  const uint8_t* bytes = places.access_records + record * kPlaceAccessSize;
  return word_at(bytes) != 0 || word_at(bytes + 4) != 0 || word_at(bytes + 8) != 0;
}

int32_t zip_value(const char* text) {
  while (*text == ' ') ++text;
  int32_t sign = 1;
  if (*text == '+' || *text == '-') sign = *text++ == '-' ? -1 : 1;
  int32_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)) && value <= 999999; ++text)
    value = value * 10 + (*text - '0');
  return sign * value;
}

uint16_t zip_entry(uint32_t zip) {
  return places.zip_index != nullptr && zip < kZipEntries ? places.zip_index[zip] : 0;
}

int32_t zip_lookup(const char* text, int16_t& message) {
  const int32_t z = zip_value(text);
  if (z < 0 || z > 99999) {
    message = kInvalidZip;
    return -1;
  }
  const uint16_t entry = zip_entry(static_cast<uint32_t>(z));
  if (entry == 0) {
    message = kZipNotFound;
    return -1;
  }
  return entry - 1;
}

// The labels of places, 22 bytes each, for a pick list (a new block).
uint8_t* place_labels(const uint16_t* numbers, int count) {
  uint8_t* labels = far_alloc(static_cast<uint32_t>(count) * kPlaceLabelSize);
  char label[kPlaceLabelSize + 1];
  for (int i = 0; i < count; ++i) {
    read_place_record(numbers[i], label);
    std::memcpy(labels + i * kPlaceLabelSize, label, kPlaceLabelSize);
  }
  return labels;
}

int32_t zip_prefix_list(const char* text, int16_t& message) {
  char copy[8];
  size_t length = std::strcspn(text, "*");
  if (length > 5) length = 5;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  if (length >= 5) return zip_lookup(text, message);
  uint16_t numbers[1000];
  int16_t count = zip_prefix_candidates(copy, numbers);
  if (count == 0) {
    message = kNoMatchingZips;
    return -1;
  }
  count = keep_first_of_each(numbers, count);
  uint8_t* labels = place_labels(numbers, count);
  const int16_t chosen = pick_list(3, 50, places.place_colours, labels, count, kPlaceLabelSize, 0);
  far_free(labels);
  if (chosen <= 0 || chosen > count) {
    message = kNoSelection;
    return -1;
  }
  return numbers[chosen - 1] - 1;
}

// A typed name as the place file spells it: "-", "'" and "." stand for the
// blank the place names have in their place, and a run of blanks is one.
std::string spelt_as_placed(const char* text, size_t length) {
  std::string name;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '-' || c == '\'' || c == '.') c = ' ';
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  return name;
}

// The name part of an exact entry, without its trailing blanks.
std::string typed_place_name(const char* text, size_t length) {
  std::string name = spelt_as_placed(text, length);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The first record (0-based) of state s whose name is key, or -1; message 1
// when the bucket cannot be read.
int32_t first_record_named(int16_t s, const std::string& key, int16_t& message) {
  char padded[kPlaceNameSize];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, key.data(), key.size() < sizeof padded ? key.size() : sizeof padded);
  uint16_t first = 0, count = 0;
  uint8_t* records = read_bucket(s, key.empty() ? ' ' : key[0], &first, &count, message);
  if (records == nullptr) return -1;
  int32_t found = -1;
  for (uint16_t i = 0; i < count && found < 0; ++i)
    if (std::memcmp(records + i * kPlaceLabelSize + 6, padded, kPlaceNameSize) == 0)
      found = first + i;
  far_free(records);
  return found;
}

// One of two records, by pick list; -1 after message 6 on Esc.
int32_t pick_one_of(int32_t a, int32_t b, int16_t& message) {
  const uint16_t numbers[2] = {static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1)};
  uint8_t* labels = place_labels(numbers, 2);
  const int16_t chosen = pick_list(3, 50, places.place_colours, labels, 2, kPlaceLabelSize, 0);
  far_free(labels);
  if (chosen < 1 || chosen > 2) {
    message = kNoSelection;
    return -1;
  }
  return chosen == 1 ? a : b;
}

// A name that fits the label is compared as it is. A longer one is shortened
// by the rules that formed the labels: its shortened label, and, when that
// had to be cut, the harder shortening the builder gives a town whose cut
// label another town keeps (JACKSONVILLE BEACH is JACKSONVL BCH, apart from
// JACKSONVILLE). The harder form names that town, so it comes first; when
// the shortened form fits uncut and both are labels, they are two towns and
// the user chooses (a batch run, which shows no list, takes the shortened).
int32_t name_lookup(char* text, int16_t& message) {
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  const size_t length = std::strlen(text);
  const int16_t s = entry_state(text, length, message);
  if (s < 0) return -1;
  const std::string name = typed_place_name(text, length - 2);
  const std::string label = shorten_place_name(name);
  const bool cut = abbreviate_place_name(name).size() > size_t{kPlaceNameSize};
  const std::string squeezed = name.size() > size_t{kPlaceNameSize} ? squeeze_place_name(name) : "";
  const int16_t pending = message;
  int32_t found = first_record_named(s, label, message);
  if (!squeezed.empty() && squeezed != label) {
    const int32_t apart = first_record_named(s, squeezed, message);
    if (apart >= 0 && found >= 0 && !cut) {
      if (program.batch_mode == 0) return pick_one_of(found, apart, message);
    } else if (apart >= 0) {
      found = apart;
    }
  }
  // A key whose bucket is empty (XING for CROSSING) is no failure when the
  // other key is found.
  message = found < 0 ? kCityNotFound : pending;
  return found;
}

// The bucket of a name prefix entry, read once, with its matches: the first
// (0-based record) and their number, and where the first lies in the block.
// Null, after the operator message (or none for an entry that begins with
// "*"), when nothing matches; otherwise the caller frees the block.
uint8_t* prefix_bucket(const char* text, int32_t* first_match, int16_t* count,
                       uint16_t* first_in_block, int16_t& message);

int32_t name_prefix_list(const char* text, int16_t& message) {
  int32_t first_match = -1;
  int16_t count = 0;
  uint16_t at = 0;
  uint8_t* records = prefix_bucket(text, &first_match, &count, &at, message);
  if (records == nullptr) return -1;
  int16_t chosen = 1;
  if (count > 1)
    chosen = pick_list(3, 50, places.place_colours, records + uint32_t{at} * kPlaceLabelSize,
                       count, kPlaceLabelSize, 0);
  far_free(records);
  if (chosen <= 0 || chosen > count) {
    message = kNoSelection;
    return -1;
  }
  return first_match + chosen - 1;
}

}  // namespace

int16_t keep_first_of_each(uint16_t* numbers, int16_t count) {
  int16_t kept = 0;
  for (int16_t i = 0; i < count; ++i) {
    bool seen = false;
    for (int16_t j = 0; j < kept && !seen; ++j) seen = numbers[j] == numbers[i];
    if (!seen) numbers[kept++] = numbers[i];
  }
  return kept;
}

int16_t zip_prefix_candidates(const char* digits, uint16_t* numbers) {
  const size_t length = std::strlen(digits);
  const uint32_t range = length == 2 ? 1000 : length == 3 ? 100 : 10;
  const int32_t v = zip_value(digits);
  if (v < 0 || static_cast<uint32_t>(v) * range + range > kZipEntries) return 0;
  int16_t count = 0;
  for (uint32_t z = static_cast<uint32_t>(v) * range; z < (static_cast<uint32_t>(v) + 1) * range;
       ++z) {
    const uint16_t entry = zip_entry(z);
    if (entry != 0) numbers[count++] = entry;
  }
  return count;
}

bool name_prefix_matches(const char* text, int32_t* first_match, int16_t* count,
                         int16_t* message) {
  uint16_t at = 0;
  uint8_t* records = prefix_bucket(text, first_match, count, &at, *message);
  far_free(records);
  return records != nullptr;
}

namespace {

uint8_t* prefix_bucket(const char* text, int32_t* first_match, int16_t* count,
                       uint16_t* first_in_block, int16_t& message) {
  *first_match = -1;
  *count = 0;
  *first_in_block = 0;
  if (text[0] == '*') return nullptr;
  // The prefix is what stands before the star; the state is the last two characters.
  const size_t length = std::strlen(text);
  if (length < 4) {
    message = kLongerNeeded;
    return nullptr;
  }
  char copy[96];
  size_t star = std::strcspn(text, "*");
  size_t kept = 0;
  if (star < length - 2) {
    size_t head = star < sizeof copy - 3 ? star : sizeof copy - 3;
    std::memcpy(copy, text, head);
    copy[head] = text[length - 2];
    copy[head + 1] = text[length - 1];
    kept = head + 2;
  } else {
    kept = length < sizeof copy - 1 ? length : sizeof copy - 1;
    std::memcpy(copy, text, kept);
    if (kept < length) {   // an over-long entry keeps its state at the end
      copy[kept - 2] = text[length - 2];
      copy[kept - 1] = text[length - 1];
    }
  }
  copy[kept] = '\0';
  for (size_t i = 0; i < kept; ++i)
    copy[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(copy[i])));
  const int16_t s = entry_state(copy, kept, message);
  if (s < 0) return nullptr;
  const std::string prefix = spelt_as_placed(copy, kept - 2);
  if (prefix.empty()) {
    message = kNoMatchingNames;
    return nullptr;
  }
  const size_t n = prefix.size() < size_t{kPlaceNameSize} ? prefix.size() : size_t{kPlaceNameSize};
  uint16_t first = 0, bucket_count = 0;
  uint8_t* records = read_bucket(s, prefix[0], &first, &bucket_count, message);
  if (records == nullptr) return nullptr;
  for (uint16_t i = 0; i < bucket_count; ++i) {
    if (std::memcmp(records + i * kPlaceLabelSize + 6, prefix.data(), n) == 0) {
      if (*count == 0) {
        *first_match = first + i;
        *first_in_block = i;
      }
      ++*count;
    }
  }
  if (*count == 0) {
    far_free(records);
    message = kNoMatchingNames;
    return nullptr;
  }
  return records;
}

}  // namespace

void open_place_files(const ColourSet& colours) {
  places.place_colours = colours;
  places.state_table =
      load_file(program.program_drive, program.program_dir, "geocode", ".sta",
                &places.state_table_size);
  places.route_names = load_file(program.program_drive, program.program_dir, "geocode", ".rtn",
                                 &places.route_names_size);
  uint32_t bucket_bytes = 0;
  places.bucket_index = reinterpret_cast<uint16_t*>(
      load_file(program.program_drive, program.program_dir, "geocode", ".cpt", &bucket_bytes));
  places.bucket_entries = bucket_bytes / 2;
  places.place_file = open_fixed("\\wayline\\geocode.alp");
  places.access_file = open_fixed("\\wayline\\geocode.czn");
  places.zip_file = open_fixed("\\wayline\\geocode.zip");
  places.junction_file = open_fixed("\\wayline\\geocode.nid");
  check_place_files();
  hold_place_records();
  hold_junction_names();
}

bool place_files_open() { return places.state_table != nullptr; }

uint32_t place_state_count() { return places.state_table_size / 3; }

uint32_t route_name_count() { return places.route_names_size / kRouteNameSize; }

bool junction_records_fit(int32_t node_count) {
  return places.junction_file < 0 ||
         platform::dos_file_length(places.junction_file) == node_count * kJunctionRecordSize;
}

bool access_nodes_within(int32_t last_node) {
  if (places.access_file < 0 || places.place_count == 0) return true;
  constexpr uint32_t kChunkRecords = 2048;
  uint8_t* chunk = far_alloc(kChunkRecords * kPlaceAccessSize);
  for (uint32_t first = 0; first < places.place_count; first += kChunkRecords) {
    uint32_t count = places.place_count - first;
    if (count > kChunkRecords) count = kChunkRecords;
    uint32_t bytes = count * kPlaceAccessSize;
    if (read_at(places.access_file, first * kPlaceAccessSize, chunk, bytes) !=
        static_cast<int32_t>(bytes)) {
      far_free(chunk);
      refuse_installation();
    }
    for (uint32_t i = 0; i < bytes; i += 4) {
      uint16_t node = static_cast<uint16_t>(chunk[i] | (chunk[i + 1] << 8));
      if (node > last_node) {
        far_free(chunk);
        return false;
      }
    }
  }
  far_free(chunk);
  return true;
}

void close_place_files() {
  far_free(const_cast<uint8_t*>(places.place_records));
  far_free(const_cast<uint8_t*>(places.access_records));
  far_free(const_cast<uint16_t*>(places.zip_index));
  far_free(const_cast<int8_t*>(places.place_states));
  far_free(const_cast<uint8_t*>(places.junction_names));
  far_free(places.state_table);
  far_free(places.route_names);
  far_free(places.bucket_index);
  for (int handle : {places.place_file, places.access_file, places.zip_file, places.junction_file})
    if (handle >= 0) platform::dos_close(handle);
  places = PlaceTables{};
}

uint16_t find_place(char* text) { return find_place(text, &program.message_code); }

uint16_t find_place(char* text, int16_t* message) {
  // ESPAÑOLA is ESPANOLA, as the place file has it, whichever character set
  // the text was written in.
  size_t length = fold_accented_letters(text);
  // Trailing blanks become terminators; leading blanks are skipped.
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  char* entry = text;
  while (*entry == ' ') ++entry;
  length = std::strlen(entry);
  if (length < 2) {
    *message = kLongerNeeded;
    return 0;
  }
  int32_t record = -1;
  const bool star = std::strchr(entry, '*') != nullptr;
  if (std::isdigit(static_cast<unsigned char>(entry[0])) &&
      std::isdigit(static_cast<unsigned char>(entry[1]))) {
    if (length > 5) entry[5] = '\0';
    const bool whole = std::strchr(entry, '*') == nullptr && std::strlen(entry) >= 5;
    record = program.batch_mode != 0 || whole ? zip_lookup(entry, *message)
                                              : zip_prefix_list(entry, *message);
  } else if (length < 4) {
    *message = kLongerNeeded;
    return 0;
  } else if (star && program.batch_mode == 0) {
    record = name_prefix_list(entry, *message);
  } else {
    record = name_lookup(entry, *message);
  }
  if (record >= 0 && !reached_by_road(static_cast<uint32_t>(record))) {
    *message = kNoRoadReaches;
    return 0;
  }
  return static_cast<uint16_t>(record + 1);
}

char* read_place_record(uint16_t place, char* buffer) {
  if (place != 0) {
    std::memset(buffer, ' ', kPlaceLabelSize);
    if (place <= places.place_count && places.place_records != nullptr)
      std::memcpy(buffer, places.place_records + (uint32_t{place} - 1) * kPlaceLabelSize,
                  kPlaceLabelSize);
    buffer += kPlaceLabelSize;
  }
  *buffer = '\0';
  return buffer;
}

void read_junction_name(uint16_t junction, char* name) {
  std::memset(name, ' ', kJunctionRecordSize);
  if (junction < places.junction_count && places.junction_names != nullptr)
    std::memcpy(name, places.junction_names + uint32_t{junction} * kJunctionRecordSize,
                kJunctionRecordSize);
}

int16_t place_state(uint16_t place) {
  if (place == 0 || place > places.place_count || places.place_states == nullptr) return -1;
  return places.place_states[place - 1];
}

PlaceAccess read_place_access(uint16_t place) {
  PlaceAccess access{};
  if (place == 0 || place > places.place_count || places.access_records == nullptr)
    return access;
  const uint8_t* bytes = places.access_records + (uint32_t{place} - 1) * kPlaceAccessSize;
  for (int i = 0; i < 3; ++i) {
    access.node[i] = word_at(bytes + 4 * i);
    access.offset[i] = word_at(bytes + 4 * i + 2);
  }
  return access;
}

const char* state_abbreviation(int16_t state_index, char out[3]) {
  out[0] = out[1] = ' ';
  out[2] = '\0';
  if (state_index >= 0 && static_cast<uint32_t>(state_index) < places.state_table_size / 3) {
    out[0] = static_cast<char>(places.state_table[3 * state_index]);
    out[1] = static_cast<char>(places.state_table[3 * state_index + 1]);
  }
  return out;
}
