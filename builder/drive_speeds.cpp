#include "builder/drive_speeds.h"

#include "builder/network_files.h"
#include "routing/network_format.h"

SpeedClass speed_class_of(int kind, int road, bool toll) {
  if (toll) return kTollClass;
  if (kind == kInterstate || kind == kInterstateSuffixed || (road & kRoadFreeway))
    return kFreewayClass;
  switch (kind) {
    case kUsHighway:
    case kUsSuffixed:
    case kInterstateBanner:
    case kNamedRoad: return kDividedClass;
    default: return kTwoLaneClass;
  }
}

std::vector<unsigned char> encode_drive_speeds(
    const BuiltNetwork& network, const std::array<uint16_t, kSpeedClassCount>& speeds) {
  std::vector<uint16_t> header{kSpeedClassCount};
  header.insert(header.end(), speeds.begin(), speeds.end());
  std::vector<unsigned char> bytes = little_endian_words(header);
  for (size_t e = 0; e < network.edge_state.size(); ++e) {
    const int kind = e < network.edge_kind.size() ? int{network.edge_kind[e]} : int{kStateRoute};
    const int road = e < network.edge_road.size() ? network.edge_road[e] : 0;
    bytes.push_back(speed_class_of(kind, road, network.edge_state[e] >= kTollStateOffset));
  }
  return bytes;
}

BuildStatus write_drive_speeds(const std::string& dir, const BuiltNetwork& network) {
  return write_bytes(dir + "/" + kSpeedClassFile, encode_drive_speeds(network));
}
