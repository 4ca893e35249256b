// The mileage service's engine in process, on the installed tree.
#include "serve/lane_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class LaneEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = WAYLINE_DATA_DIR;
    if (!std::filesystem::exists(data + "/service.hie")) GTEST_SKIP() << "no data set in " << data;
    open_lane_engine(data);
  }
};

// A batch's helpers route in contexts the service keeps: the next batch gets
// the same ones (for either network), not new ones, and the calling thread's
// own comes first.
TEST_F(LaneEngine, BatchContextsAreLentAgainNotMadeAgain) {
  std::vector<SearchContext*> first;
  {
    const LaneContexts lease(RouteType::practical, 4);
    first.assign(lease.data(), lease.data() + 4);
    EXPECT_EQ(first[0]->tables, lane_network(RouteType::practical));
    for (SearchContext* context : first) EXPECT_NE(context->path, nullptr);
  }
  const LaneContexts again(RouteType::shortest, 4);
  std::vector<SearchContext*> second(again.data(), again.data() + 4);
  EXPECT_EQ(second[0], first[0]);
  std::sort(first.begin() + 1, first.end());
  std::sort(second.begin() + 1, second.end());
  EXPECT_EQ(second, first);
  for (SearchContext* context : second) EXPECT_EQ(context->tables, lane_network(RouteType::shortest));
  // Leased at once, two batches share none.
  const LaneContexts other(RouteType::practical, 3);
  for (int i = 1; i < 3; ++i)
    EXPECT_EQ(std::find(second.begin() + 1, second.end(), other.data()[i]), second.end());
}

}  // namespace
