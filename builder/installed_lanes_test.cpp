// The regional lanes of data/regional_lanes.txt on the installed data set:
// each lane routed as a batch job routes a two-stop record on the practical
// network, its miles against the lane's typical driving miles.
//
// RegionalLanes.PracticalMilesMeetTheTargets prints the whole table and the
// worst lanes; run it alone with
//   build/unit_tests --gtest_filter=RegionalLanes.PracticalMilesMeetTheTargets
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "batch/batch_engine.h"
#include "places/places.h"
#include "routing/network.h"
#include "tests/fixture_tree.h"
#include "tests/regional_lanes.h"

namespace {

// What a lane came to: its places (0 where the lookup failed) and its
// practical miles (negative where it was not routed).
struct LaneOutcome {
  const RegionalLane* lane;
  uint16_t from;
  uint16_t to;
  double miles;
  double error;   // (miles - lane miles) / lane miles; 1 where not routed
};

bool keep_trip(void* self, const RecordOutcome& outcome) {
  auto* trips = static_cast<std::vector<int32_t>*>(self);
  (*trips)[static_cast<size_t>(outcome.number - 1)] = outcome.good ? outcome.trip : -1;
  return true;
}

class RegionalLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    BuildResult<std::vector<RegionalLane>> read =
        parse_regional_lanes(read_whole_file(WAYLINE_SOURCE_DIR "/data/regional_lanes.txt"));
    ASSERT_TRUE(read.ok()) << "regional_lanes.txt " << read.error();
    lanes = *read;
    // As "wayline p" looks up and routes a job's records.
    program.batch_mode = 1;
    program.edition = 1;
  }
  void TearDown() override { program.batch_mode = 0; }

  static uint16_t look_up(const std::string& entry, int16_t* message) {
    char text[80];
    std::snprintf(text, sizeof text, "%s", entry.c_str());
    *message = 0;
    return find_place(text, message);
  }

  // Every lane looked up and routed on the batch engine.
  std::vector<LaneOutcome> measure() const {
    std::vector<LaneOutcome> outcomes;
    std::vector<int32_t> trips(lanes.size(), -1);
    BatchEngine engine;
    batch_begin(engine, nullptr, BatchOutput{keep_trip, &trips}, BatchHooks{nullptr, nullptr, nullptr},
                BatchRouting{&network, batch_thread_count()});
    for (const RegionalLane& lane : lanes) {
      int16_t message = 0, to_message = 0;
      const uint16_t stops[2] = {look_up(lane.from, &message), look_up(lane.to, &to_message)};
      if (message == 0) message = to_message;
      outcomes.push_back(LaneOutcome{&lane, stops[0], stops[1], -1, 1});
      const std::string record = lane.from + " " + lane.to;
      batch_add_stops(engine, record.c_str(), stops, 2, message);
    }
    batch_finish(engine);
    for (size_t i = 0; i < outcomes.size(); ++i) {
      if (trips[i] <= 0) continue;
      outcomes[i].miles = trips[i] / 10.0;
      outcomes[i].error = (outcomes[i].miles - lanes[i].miles) / lanes[i].miles;
    }
    return outcomes;
  }

  FixtureTree tree;
  std::vector<RegionalLane> lanes;
};

std::string state_of(uint16_t place) {
  char abbreviation[3];
  return state_abbreviation(place_state(place), abbreviation);
}

std::string lane_text(const LaneOutcome& o) {
  char line[160];
  std::snprintf(line, sizeof line, "%-20s %-20s %7.1f %7.1f %+7.1f%%  (line %d)", o.lane->from.c_str(),
                o.lane->to.c_str(), o.miles, o.lane->miles, o.error * 100, o.lane->line);
  return line;
}

}  // namespace

// The file holds at least 200 lanes, every end names a place of its state,
// and every state and the District of Columbia has lanes.
TEST_F(RegionalLanes, TheLanesNameTownsOfEveryState) {
  EXPECT_GE(lanes.size(), 200u);
  std::set<std::string> states;
  for (const RegionalLane& lane : lanes) {
    for (const std::string* entry : {&lane.from, &lane.to}) {
      int16_t message = 0;
      const uint16_t place = look_up(*entry, &message);
      EXPECT_NE(place, 0) << "line " << lane.line << ": " << *entry << " is not found";
      if (place == 0) continue;
      const std::string state = state_of(place);
      if (!std::isdigit(static_cast<unsigned char>((*entry)[0]))) {
        EXPECT_EQ(state, entry->substr(entry->size() - 2)) << "line " << lane.line << ": " << *entry;
      }
      states.insert(state);
    }
  }
  EXPECT_EQ(states.size(), static_cast<size_t>(kStateCount));
}

// Half the lanes within 2% of their miles, at most 3% of them more than 10%
// off and at most 1% more than 20%; a lane that cannot be routed counts as
// more than 20% off.
// Today: median 1.12%, 0.8% of the lanes over 10%, 0.4% over 20% (Pearl
// River LA to Poplarville MS, by I-59 and MS-26 where US-11 runs straight).
TEST_F(RegionalLanes, PracticalMilesMeetTheTargets) {
  std::vector<LaneOutcome> outcomes = measure();
  ASSERT_FALSE(outcomes.empty());
  std::vector<double> errors;
  size_t over10 = 0, over20 = 0;
  std::printf("%-20s %-20s %7s %7s %8s\n", "from", "to", "ours", "lanes", "error");
  for (const LaneOutcome& o : outcomes) {
    std::printf("%s\n", lane_text(o).c_str());
    errors.push_back(std::fabs(o.error));
    over10 += std::fabs(o.error) > 0.10;
    over20 += std::fabs(o.error) > 0.20;
  }
  std::sort(errors.begin(), errors.end());
  const size_t n = errors.size();
  const double median = n % 2 == 1 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
  const double share10 = static_cast<double>(over10) / static_cast<double>(n);
  const double share20 = static_cast<double>(over20) / static_cast<double>(n);
  std::printf("\n%zu lanes: median error %.2f%%, more than 10%% off %.1f%% (%zu), more than 20%% off %.1f%% (%zu)\n",
              n, median * 100, share10 * 100, over10, share20 * 100, over20);
  std::stable_sort(outcomes.begin(), outcomes.end(), [](const LaneOutcome& a, const LaneOutcome& b) {
    return std::fabs(a.error) > std::fabs(b.error);
  });
  std::printf("the worst 20:\n");
  for (size_t i = 0; i < outcomes.size() && i < 20; ++i) std::printf("%s\n", lane_text(outcomes[i]).c_str());
  RecordProperty("median_error_percent", std::to_string(median * 100));
  RecordProperty("over_10_percent", std::to_string(share10 * 100));
  RecordProperty("over_20_percent", std::to_string(share20 * 100));
  EXPECT_LE(median, 0.02);
  EXPECT_LE(share10, 0.03);
  EXPECT_LE(share20, 0.01);
}
