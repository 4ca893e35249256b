// Place files and lookup.
#pragma once
#include <cstdint>
#include "base/program_state.h"

constexpr int kStateCount = 49;
constexpr int kPlaceLabelSize = 22;
constexpr int kPlaceAccessSize = 12;
constexpr int kJunctionRecordSize = 15;
constexpr int kRouteNameSize = 6;
constexpr uint32_t kZipEntries = 100000;

// Three (node + 1, offset in tenths) pairs; node 0 = no node.
struct PlaceAccess {
  uint16_t node[3];
  uint16_t offset[3];
};

struct PlaceTables {
  uint8_t* state_table = nullptr;   // "geocode.sta": 3-character entries "PA "
  uint32_t state_table_size = 0;
  uint8_t* route_names = nullptr;   // "geocode.rtn": 6-character names
  uint32_t route_names_size = 0;
  uint16_t* bucket_index = nullptr; // "geocode.cpt": 27 per state + 1
  uint32_t bucket_entries = 0;
  int place_file = -1;              // "\wayline\geocode.alp"
  int access_file = -1;             // "\wayline\geocode.czn"
  int zip_file = -1;                // "\wayline\geocode.zip"
  int junction_file = -1;           // "\wayline\geocode.nid"
  uint32_t place_count = 0;
  // The place file, access file, zip index and junction names, held in
  // memory once the files are opened and checked, and each place's state
  // index (-1 for a state the table lacks): lookups, searches and leg
  // records read no file, so they may run on several threads at once.
  const uint8_t* place_records = nullptr;    // place_count x 22 bytes
  const uint8_t* access_records = nullptr;   // place_count x 12 bytes
  const uint16_t* zip_index = nullptr;       // kZipEntries entries
  const int8_t* place_states = nullptr;      // place_count entries
  const uint8_t* junction_names = nullptr;   // junction_count x 15 bytes ("geocode.nid")
  uint32_t junction_count = 0;
  ColourSet place_colours{};
};
extern PlaceTables places;

void open_place_files(const ColourSet& colours);
// The place an entry names (1-based), or 0 after an operator message. The
// entry is read as typed or as written in any character set: its accented
// letters are folded in place (fold_accented_letters), and a zip code is
// its first five digits (ZIP+4: 15201-1234 and 152011234 are 15201). The
// form with message leaves the call's operator message there and nothing in
// the program's: lookups on several threads at once each report their own
// (the pick lists, shown only outside batch mode, are the one screen).
uint16_t find_place(char* text);
uint16_t find_place(char* text, int16_t* message);
char* read_place_record(uint16_t place, char* buffer);
int16_t place_state(uint16_t place);
// The access record of a place (all zero when it cannot be read).
PlaceAccess read_place_access(uint16_t place);
// The 15-byte name record of a junction (a node: name and state), blanks
// for a junction without a name or outside the file; no terminator.
void read_junction_name(uint16_t junction, char* name);
// The state abbreviation of a state index (2 characters), or "  ".
const char* state_abbreviation(int16_t state_index, char out[3]);
// Closes the four place files and frees the tables (tests and a clean end).
void close_place_files();

// What the place files hold, for the check of how they fit a network
// (check_place_network_fit, routing/network.h). Whether they are open; the
// entries of the state table and of the route name table; whether the
// junction file (when open) holds one record per node of node_count; whether
// every access node of every place is at most last_node (a read that falls
// short is a damaged installation, fatal error 9).
bool place_files_open();
uint32_t place_state_count();
uint32_t route_name_count();
bool junction_records_fit(int32_t node_count);
bool access_nodes_within(int32_t last_node);

// The choices of the two pick lists, for the lookups and their tests.
// The place numbers of the zip codes that begin with 2-4 digits, in zip
// order (numbers holds up to 1000); their count.
int16_t zip_prefix_candidates(const char* digits, uint16_t* numbers);
// Many zip codes share one place: the pick list shows each place once, at
// its first zip code. Keeps the order; the new count.
int16_t keep_first_of_each(uint16_t* numbers, int16_t count);
// A name prefix entry ("PITT*PA", "PITT* PA"): the first matching record
// (0-based) and the number of matches; false, after the operator message
// (or none for an entry that begins with "*") in *message, when nothing matches.
bool name_prefix_matches(const char* text, int32_t* first_match, int16_t* count,
                         int16_t* message);
