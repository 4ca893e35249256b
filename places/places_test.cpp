#include "places/places.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/program_state.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "tests/fixture_tree.h"
#include "tests/scripted_keys.h"

namespace {

const char* kPlaces = R"(
  edge a b 1 1 PA 0
  place 15201 PITTSBURGH PA a 0
  place 15205 CRAFTON PA a 3
  place 18640 PITTSTON PA b 1
  place 18701 WILKES_BARRE PA b 2
  place 16501 ERIE PA b 9
  place 44101 CLEVELAND OH a 50
  place 00000 ZERO_ZIP PA a 1
  place 02554 NANTUCKET MA
  zip 15202 15201
  zip 15208 15201
)";

class PlaceLookup : public ::testing::Test {
 protected:
  void SetUp() override { install_fixture_tree(tree, kPlaces); }
  // find_place on a copy of text; the message code it left, 0 for none.
  uint16_t find(const char* text, int16_t* message) {
    std::strncpy(buffer, text, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    program.message_code = 0;
    uint16_t place = find_place(buffer);
    *message = program.message_code;
    return place;
  }
  FixtureTree tree;
  char buffer[80];
};

TEST_F(PlaceLookup, EntriesFoundWithoutAList) {
  struct Case {
    const char* text;
    const char* zip;   // label zip of the place found
  } cases[] = {
      {"15201", "15201"},
      {"  15201  ", "15201"},
      {"152011", "15201"},
      {"15208", "15201"},
      {"00000", "00000"},
      {"pittsburgh pa", "15201"},
      {"PITTSBURGH      PA", "15201"},
      {"Pittsburgh PA", "15201"},
      {"WILKES BARRE PA", "18701"},
      {"WILKES BARRE TOWNSHIP PA", "18701"},
      {"PITTSB*PA", "15201"},
      {"pittsb* pa", "15201"},
      {"ERIE*PA", "16501"},
      // ZIP+4, and accented letters in UTF-8, ISO 8859-1 and code page 437
      // (the job files, the service's requests and the stop line read them).
      {"15201-1234", "15201"},
      {"152011234", "15201"},
      {"\xC3\x89RIE PA", "16501"},
      {"\xC9RIE PA", "16501"},
      {"\x90RIE PA", "16501"},
      {"\xC3\xa9rie pa", "16501"},
  };
  for (const Case& c : cases) {
    int16_t message = -1;
    EXPECT_EQ(find(c.text, &message), tree.place(c.zip)) << c.text;
    EXPECT_EQ(message, 0) << c.text;
  }
}

TEST_F(PlaceLookup, EntriesNotFoundLeaveTheirMessage) {
  struct Case {
    const char* text;
    int16_t message;
  } cases[] = {
      {"", 8},                  {"   ", 8},              {"1", 8},
      {"P", 8},                 {"PIT", 8},             {"99999", 7},
      {"15203", 7},             {"PITTSBURGH, PA", 1},  {"PITTSBURGH XX", 3},
      {"XANADU PA", 1},         {"PITTSBURG PA", 1},    {"PITZ*PA", 2},
      {"PITT*XX", 3},           {"*ITTSBURGH PA", 0},   {"CLEVELAND PA", 1},
      {"QQQQ*PA", 1},
  };
  for (const Case& c : cases) {
    int16_t message = -1;
    EXPECT_EQ(find(c.text, &message), 0) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

// A place with no access node is one no road reaches (an island without a
// bridge): however it is entered or chosen, the lookup refuses it.
TEST_F(PlaceLookup, APlaceNoRoadReachesIsRefusedWithItsMessage) {
  struct Case {
    const char* text;
    const char* keys;   // for a pick list
    int16_t batch_mode;
  } cases[] = {
      {"02554", "", 0},  {"NANTUCKET MA", "", 0}, {"nant*ma", "", 0},
      {"0255", "\r", 0}, {"02554", "", 1},        {"NANTUCKET MA", "", 1},
  };
  for (const Case& c : cases) {
    program.batch_mode = c.batch_mode;
    platform::script_keys(c.keys);
    int16_t message = 0;
    EXPECT_EQ(find(c.text, &message), 0) << c.text;
    EXPECT_EQ(message, kNoRoadReaches) << c.text;
    EXPECT_STREQ(message_text(message), "No Road Reaches This Place");
  }
  // The place is in the files all the same.
  char label[40];
  read_place_record(tree.place("02554"), label);
  EXPECT_STREQ(label, "02554 NANTUCKET     MA");
}

TEST_F(PlaceLookup, TheEntryIsTrimmedCutAndCapitalisedInPlace) {
  int16_t message = 0;
  find("123456  ", &message);
  EXPECT_STREQ(buffer, "12345");
  find("  erie pa  ", &message);
  EXPECT_STREQ(buffer, "  ERIE PA");
}

TEST_F(PlaceLookup, BatchModeTakesPrefixesAsWholeEntries) {
  program.batch_mode = 1;
  int16_t message = 0;
  EXPECT_EQ(find("PITT*PA", &message), 0);
  EXPECT_EQ(message, 1);
  EXPECT_EQ(find("1520", &message), 0);   // zip 01520
  EXPECT_EQ(message, 7);
  EXPECT_EQ(find("15*", &message), 0);    // zip 15
  EXPECT_EQ(message, 7);
  EXPECT_EQ(find("15201", &message), tree.place("15201"));
}

// The mileage service looks stops up on many threads at once: each lookup
// reports its own message, the program's message is left alone, and no
// lookup sees another's.
TEST_F(PlaceLookup, LookupsOnSeveralThreadsEachReportTheirOwnMessage) {
  program.batch_mode = 1;
  struct Case {
    const char* text;
    const char* zip;   // nullptr: not found
    int16_t message;
  } cases[] = {
      {"15201", "15201", 0}, {"PITTSBURGH PA", "15201", 0}, {"99999", nullptr, 7},
      {"PITTSBURGH XX", nullptr, 3}, {"XANADU PA", nullptr, 1}, {"PIT", nullptr, 8},
      {"WILKES BARRE PA", "18701", 0}, {"CLEVELAND PA", nullptr, 1}, {"1520", nullptr, 7},
  };
  std::vector<uint16_t> expected;
  for (const Case& c : cases) expected.push_back(c.zip != nullptr ? tree.place(c.zip) : 0);
  program.message_code = 42;
  std::atomic<int> wrong{0};
  auto look_up_all = [&](int offset) {
    for (int round = 0; round < 300; ++round)
      for (size_t i = 0; i < std::size(cases); ++i) {
        const size_t k = (i + static_cast<size_t>(offset)) % std::size(cases);
        const Case& c = cases[k];
        char text[80];
        std::snprintf(text, sizeof text, "%s", c.text);
        int16_t message = 0;
        const uint16_t place = find_place(text, &message);
        if (place != expected[k] || message != c.message)
          wrong.fetch_add(1);
      }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(look_up_all, t);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(program.message_code, 42);
  program.message_code = 0;
  program.batch_mode = 0;
}

TEST_F(PlaceLookup, ZipPrefixesListEveryZipOfTheRangeInZipOrder) {
  uint16_t numbers[1000];
  const uint16_t pittsburgh = tree.place("15201"), crafton = tree.place("15205");
  ASSERT_EQ(zip_prefix_candidates("1520", numbers), 4);
  EXPECT_EQ(numbers[0], pittsburgh);   // 15201
  EXPECT_EQ(numbers[1], pittsburgh);   // 15202
  EXPECT_EQ(numbers[2], crafton);      // 15205
  EXPECT_EQ(numbers[3], pittsburgh);   // 15208
  EXPECT_EQ(zip_prefix_candidates("15", numbers), 4);
  EXPECT_EQ(zip_prefix_candidates("186", numbers), 1);
  EXPECT_EQ(zip_prefix_candidates("189", numbers), 0);
  EXPECT_EQ(zip_prefix_candidates("18", numbers), 2);
  EXPECT_EQ(zip_prefix_candidates("00", numbers), 1);
  EXPECT_EQ(zip_prefix_candidates("99", numbers), 0);
}

TEST_F(PlaceLookup, NamePrefixesMatchTheConsecutiveRecordsOfTheBucket) {
  int32_t first = -1;
  int16_t count = 0;
  int16_t message = 0;
  ASSERT_TRUE(name_prefix_matches("PITT*PA", &first, &count, &message));
  EXPECT_EQ(first + 1, tree.place("15201"));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(name_prefix_matches("pitt* pa", &first, &count, &message));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(name_prefix_matches("PITTSTON*   PA", &first, &count, &message));
  EXPECT_EQ(first + 1, tree.place("18640"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(message, 0);
  EXPECT_FALSE(name_prefix_matches("*PITT PA", &first, &count, &message));
  EXPECT_EQ(message, 0);
  EXPECT_FALSE(name_prefix_matches("PITT*XX", &first, &count, &message));
  EXPECT_EQ(message, 3);   // "State Not Found"
}

TEST_F(PlaceLookup, ListsOfSeveralPlacesAreChosenFrom) {
  int16_t message = 0;
  platform::script_keys("2\r");   // the second entry
  EXPECT_EQ(find("PITT*PA", &message), tree.place("18640"));
  platform::script_keys(scripted_keys::kEsc);
  EXPECT_EQ(find("PITT* PA", &message), 0);
  EXPECT_EQ(message, 6);
  platform::script_keys("22\r");  // the third zip: 15205
  EXPECT_EQ(find("1520", &message), tree.place("15205"));
  platform::script_keys("\r");
  EXPECT_EQ(find("15*", &message), tree.place("15201"));
  platform::script_keys(scripted_keys::kEsc);
  EXPECT_EQ(find("15*", &message), 0);
  EXPECT_EQ(message, 6);
  EXPECT_EQ(find("189", &message), 0);
  EXPECT_EQ(message, 5);
}

TEST_F(PlaceLookup, ZipPrefixListsShowEachPlaceOnceAtItsFirstZip) {
  // 15201, 15202, 15205, 15208: Pittsburgh (15201), then Crafton, and no
  // more: End and Enter choose Crafton, not the Pittsburgh of 15208.
  int16_t message = 0;
  platform::script_keys("1\r");
  EXPECT_EQ(find("1520", &message), tree.place("15205"));
  platform::script_keys("\r");
  EXPECT_EQ(find("15*", &message), tree.place("15201"));
}

TEST_F(PlaceLookup, HyphenApostropheAndPointStandForBlanks) {
  const struct {
    const char* text;
    const char* zip;
  } cases[] = {
      {"WILKES-BARRE PA", "18701"}, {"wilkes-barre pa", "18701"}, {"WILKES.BARRE PA", "18701"},
      {"WILKES'BARRE PA", "18701"}, {"WILKES - BARRE PA", "18701"}, {"WILKES-B*PA", "18701"},
      {"WILKES--BARRE PA", "18701"},
  };
  for (const auto& c : cases) {
    int16_t message = -1;
    EXPECT_EQ(find(c.text, &message), tree.place(c.zip)) << c.text;
    EXPECT_EQ(message, 0) << c.text;
  }
  // The caller's text keeps what was typed.
  int16_t message = 0;
  find("wilkes-barre pa", &message);
  EXPECT_STREQ(buffer, "WILKES-BARRE PA");
  EXPECT_EQ(find("WILKES,BARRE PA", &message), 0);
  EXPECT_EQ(message, 1);
}

// Labels as the builder forms them from the full names: a name that does not
// fit is abbreviated, then cut; a town whose cut label another town keeps is
// squeezed (JACKSONVILLE BEACH FL, RANCHO SANTA MARGARITA CA).
const char* kLongNames = R"(
  edge a b 1 1 PA 0
  place 32255 JACKSONVILLE FL a 1
  place 32240 JACKSONVL_BCH FL a 2
  place 15666 MT_PLEASANT PA a 3
  place 15667 MOUNT_PLEASAN PA a 3
  place 17853 MT_PLEASANT_M PA b 4
  place 92067 RANCHO_SANTA CA a 5
  place 92688 RAN_SANT_MARG CA b 6
  place 83814 COEUR_D_ALENE ID b 7
  place 63101 ST_LOUIS MO b 8
  place 55075 SOUTH_ST_PAUL MN a 9
  place 55099 S_ST_PAUL MN b 9
  place 16601 CROSSING_SPGS PA b 9
)";

class LongNameLookup : public PlaceLookup {
 protected:
  void SetUp() override { install_fixture_tree(tree, kLongNames); }
};

TEST_F(LongNameLookup, NamesTypedInFullAreShortenedAsTheLabelsWere) {
  const struct {
    const char* text;
    const char* zip;
  } cases[] = {
      {"JACKSONVILLE BEACH FL", "32240"},      {"JACKSONVILLE FL", "32255"},
      {"JACKSONVILLE BCH FL", "32240"},        {"JACKSONVL BCH FL", "32240"},
      {"MOUNT PLEASANT MILLS PA", "17853"},    {"MOUNT PLEASANT PA", "15666"},
      {"MT PLEASANT MILLS PA", "17853"},       {"RANCHO SANTA MARGARITA CA", "92688"},
      {"RANCHO SANTA FE CA", "92067"},         {"Coeur d'Alene ID", "83814"},
      {"ST. LOUIS MO", "63101"},               {"MOUNT-PLEASANT-MILLS PA", "17853"},
      {"CROSSING SPRINGS PA", "16601"},   // squeezed it is XING SPGS, in an empty bucket
  };
  for (int batch = 0; batch <= 1; ++batch) {
    program.batch_mode = static_cast<int16_t>(batch);
    for (const auto& c : cases) {
      int16_t message = -1;
      EXPECT_EQ(find(c.text, &message), tree.place(c.zip)) << c.text << " batch " << batch;
      EXPECT_EQ(message, 0) << c.text;
    }
  }
  program.batch_mode = 0;
}

TEST_F(LongNameLookup, TwoTownsTheShortenedNameMayMeanAreChosenFrom) {
  // SOUTH SAINT PAUL fits as SOUTH ST PAUL; squeezed it is S ST PAUL, another
  // town's label.
  int16_t message = 0;
  platform::script_keys("2\r");
  EXPECT_EQ(find("SOUTH SAINT PAUL MN", &message), tree.place("55099"));
  platform::script_keys("\r");
  EXPECT_EQ(find("SOUTH SAINT PAUL MN", &message), tree.place("55075"));
  platform::script_keys(scripted_keys::kEsc);
  EXPECT_EQ(find("SOUTH SAINT PAUL MN", &message), 0);
  EXPECT_EQ(message, 6);
  program.batch_mode = 1;
  EXPECT_EQ(find("SOUTH SAINT PAUL MN", &message), tree.place("55075"));
  program.batch_mode = 0;
  EXPECT_EQ(find("SOUTH ST PAUL MN", &message), tree.place("55075"));   // fits: no list
  EXPECT_EQ(platform::pending_keys(), "");
}

TEST_F(PlaceLookup, RecordsStatesAndAccess) {
  char label[40];
  char* end = read_place_record(tree.place("18701"), label);
  EXPECT_EQ(end, label + 22);
  EXPECT_STREQ(label, "18701 WILKES BARRE  PA");
  EXPECT_EQ(read_place_record(0, label), label);
  EXPECT_STREQ(label, "");

  EXPECT_EQ(place_state(tree.place("44101")), 33);   // OH
  EXPECT_EQ(place_state(tree.place("15201")), 36);   // PA
  EXPECT_EQ(place_state(0), -1);

  PlaceAccess access = read_place_access(tree.place("16501"));
  EXPECT_EQ(access.node[0], tree.node("b") + 1);
  EXPECT_EQ(access.offset[0], 9);
  EXPECT_EQ(access.node[1], 0);
  PlaceAccess none = read_place_access(0);
  EXPECT_EQ(none.node[0], 0);

  char abbreviation[3];
  EXPECT_STREQ(state_abbreviation(0, abbreviation), "AL");
  EXPECT_STREQ(state_abbreviation(48, abbreviation), "WY");
  EXPECT_STREQ(state_abbreviation(49, abbreviation), "  ");
  EXPECT_STREQ(state_abbreviation(-1, abbreviation), "  ");
}

// What the check against a network asks of the open place files, and of none.
TEST_F(PlaceLookup, TheFitWithANetworkIsAskedThroughPublicFunctions) {
  const int32_t nodes = program.node_count;
  ASSERT_EQ(nodes, 2);   // a and b
  EXPECT_TRUE(place_files_open());
  EXPECT_EQ(place_state_count(), std::filesystem::file_size(tree.file("geocode.sta")) / 3);
  EXPECT_EQ(place_state_count(), 49u);
  EXPECT_EQ(route_name_count(),
            std::filesystem::file_size(tree.file("geocode.rtn")) / kRouteNameSize);
  EXPECT_TRUE(junction_records_fit(nodes));
  EXPECT_FALSE(junction_records_fit(nodes + 1));
  EXPECT_FALSE(junction_records_fit(nodes - 1));
  // Access nodes are stored as node + 1: b's places reach 2.
  EXPECT_TRUE(access_nodes_within(nodes));
  EXPECT_FALSE(access_nodes_within(nodes - 1));

  close_place_files();
  EXPECT_FALSE(place_files_open());
  EXPECT_TRUE(junction_records_fit(nodes + 1));   // nothing open, nothing to misfit
  EXPECT_TRUE(access_nodes_within(0));
}

// Once opened, the place file, access file and zip index are read from
// memory: the lookups give the same places with the files closed, and a
// place number past the file gives blanks and no access.
TEST_F(PlaceLookup, LookupsReadTheTablesHeldInMemory) {
  const uint16_t erie = tree.place("16501");
  for (int* handle : {&places.place_file, &places.access_file, &places.zip_file}) {
    platform::dos_close(*handle);
    *handle = -1;
  }
  int16_t message = 0;
  EXPECT_EQ(find("16501", &message), erie);
  EXPECT_EQ(find("erie pa", &message), erie);
  EXPECT_EQ(message, 0);
  EXPECT_EQ(read_place_access(erie).offset[0], 9);
  char label[40];
  read_place_record(erie, label);
  EXPECT_STREQ(label, "16501 ERIE          PA");
  EXPECT_EQ(place_state(erie), 36);

  const uint16_t past = static_cast<uint16_t>(places.place_count + 1);
  EXPECT_EQ(read_place_record(past, label), label + 22);
  EXPECT_STREQ(label, "                      ");
  EXPECT_EQ(read_place_access(past).node[0], 0);
  EXPECT_EQ(place_state(past), -1);
}

// Each damage makes a consistent tree unusable; it must be refused when the
// files are opened, not found later by a lookup or a search.
TEST(PlaceFiles, DamagedFilesAreRefusedWhenOpened) {
  struct Damage {
    const char* what;
    void (*apply)(const FixtureTree&);
  } damages[] = {
      {"place file cut mid-record",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("geocode.alp"));
         write_whole_file(t.file("geocode.alp"), b.substr(0, b.size() - 3));
       }},
      {"access file shorter than the place file",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("geocode.czn"));
         write_whole_file(t.file("geocode.czn"), b.substr(0, b.size() - 12));
       }},
      {"zip index cut",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("geocode.zip"));
         write_whole_file(t.file("geocode.zip"), b.substr(0, 1000));
       }},
      {"zip entry past the place file",
       [](const FixtureTree& t) { patch_word(t.file("geocode.zip"), 12345, 500); }},
      {"bucket index running backwards",
       [](const FixtureTree& t) { patch_word(t.file("geocode.cpt"), 27 * 36 + 5, 60000); }},
      {"bucket index past the place file",
       [](const FixtureTree& t) { patch_word(t.file("geocode.cpt"), 27 * 49, 500); }},
      {"bucket index too short",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("geocode.cpt"));
         write_whole_file(t.file("geocode.cpt"), b.substr(0, 100));
       }},
      {"place in a state the table lacks",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("geocode.alp"));
         b[20] = 'Q';
         write_whole_file(t.file("geocode.alp"), b);
       }},
      {"state table of 50 entries",
       [](const FixtureTree& t) {
         write_whole_file(t.file("geocode.sta"), read_whole_file(t.file("geocode.sta")) + "PR ");
       }},
      {"access node outside the network",
       [](const FixtureTree& t) { patch_word(t.file("geocode.czn"), 2, 3); }},
      {"junction names of another network",
       [](const FixtureTree& t) {
         write_whole_file(t.file("geocode.nid"), std::string(45, ' '));
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    FixtureTree tree;
    write_fixture_tree(tree, kPlaces);
    damage.apply(tree);
    int status = -1;
    try {
      load_fixture_tree(tree);
    } catch (const platform::ProgramExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 19);
    EXPECT_NE(platform::captured_output().find("Wayline System is not Properly Installed"),
              std::string::npos);
  }
}

}  // namespace

namespace {

TEST(PlaceFiles, AMissingPlaceFileEndsTheStartUp) {
  FixtureTree tree;
  write_fixture_tree(tree, kPlaces);
  std::remove(tree.file("geocode.nid").c_str());
  int status = -1;
  try {
    load_fixture_tree(tree);
  } catch (const platform::ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 12);
  EXPECT_NE(platform::captured_output().find("System File Missing"), std::string::npos);
}

}  // namespace
