#include "builder/drive_speeds.h"

#include <gtest/gtest.h>

#include <vector>

#include "routing/network_format.h"

namespace {

// Each kind of road the builder knows, and the class its speed is of.
TEST(DriveSpeeds, EachEdgeGetsTheClassOfItsKindOfRoad) {
  struct Case {
    RouteKind kind;
    uint8_t road;
    bool toll;
    SpeedClass expected;
  };
  const Case cases[] = {
      {kInterstate, 0, false, kFreewayClass},
      {kInterstateSuffixed, 0, false, kFreewayClass},
      {kInterstate, kRoadFreeway, true, kTollClass},      // I-76 on the turnpike
      {kNamedRoad, kRoadFreeway, true, kTollClass},       // a turnpike
      {kUsHighway, kRoadFreeway, false, kFreewayClass},   // a US highway between exits
      {kStateRoute, kRoadFreeway, false, kFreewayClass},
      {kUsHighway, 0, false, kDividedClass},
      {kUsSuffixed, 0, false, kDividedClass},
      {kInterstateBanner, 0, false, kDividedClass},   // I-80 Bus through a town
      {kNamedRoad, kRoadTruckClosed, false, kDividedClass},   // a parkway
      {kStateRoute, 0, false, kTwoLaneClass},
      {kStateSuffixed, 0, false, kTwoLaneClass},
  };
  BuiltNetwork network;
  for (const Case& c : cases) {
    network.edge_kind.push_back(static_cast<uint8_t>(c.kind));
    network.edge_road.push_back(c.road);
    network.edge_state.push_back(static_cast<uint16_t>(36 + (c.toll ? kTollStateOffset : 0)));
  }
  const std::vector<unsigned char> bytes = encode_drive_speeds(network);
  ASSERT_EQ(bytes.size(), 2 + 2 * kSpeedClassCount + std::size(cases));
  EXPECT_EQ(bytes[0] | bytes[1] << 8, kSpeedClassCount);
  for (int c = 0; c < kSpeedClassCount; ++c)
    EXPECT_EQ(bytes[2 + 2 * c] | bytes[3 + 2 * c] << 8, kTruckSpeeds[static_cast<size_t>(c)]);
  for (size_t e = 0; e < std::size(cases); ++e)
    EXPECT_EQ(bytes[2 + 2 * kSpeedClassCount + e], cases[e].expected) << e;
}

}   // namespace
