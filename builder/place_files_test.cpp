#include "builder/place_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/network_files.h"
#include "builder/waypoints.h"
#include "places/place_format.h"

namespace {

PlaceRecord record(const char* state, const char* name, int zip, int place, bool other = false) {
  return PlaceRecord{state_index_of(state), padded_place_name(name), zip, {}, other, place};
}

std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

unsigned word(const std::vector<unsigned char>& bytes, size_t index) {
  return bytes.at(2 * index) | bytes.at(2 * index + 1) << 8;
}

}  // namespace

TEST(PlaceFiles, RecordsSortByStateInitialNameThenLabelFirst) {
  std::vector<PlaceRecord> records = {
      record("PA", "ZELIENOPLE", 16063, 0), record("PA", "1ST WARD", 15001, 1),
      record("DE", "DOVER", 19901, 2),      record("PA", "SAINT MARYS", 15857, 3, true),
      record("PA", "SAINT MARYS", 15857, 4), record("PA", "ST MARYS", 15857, 3, true),
  };
  sort_place_records(&records);
  std::vector<int> order;
  for (const PlaceRecord& r : records) order.push_back(r.place);
  // DE before PA; S before Z; a name beginning with a digit after every letter;
  // the label of SAINT MARYS before the other spelling of that name.
  EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 3, 0, 1}));
  EXPECT_FALSE(records[1].other_spelling);
  EXPECT_TRUE(records[2].other_spelling);
}

TEST(PlaceFiles, EncoderLaysOutRecordsAccessBucketsAndZipIndex) {
  std::vector<PlaceRecord> records = {record("DE", "DOVER", 19901, 0), record("PA", "ERIE", 16501, 1)};
  records[1].access = PlaceAccessPairs{{3, 0, 0}, {12, 0, 0}};
  std::vector<uint16_t> zip_index(kZipIndexEntries, 0);
  zip_index[16501] = 2;
  BuildResult<PlaceFileBytes> files = encode_place_files(records, zip_index);
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(text(files->alp), "19901 DOVER         DE16501 ERIE          PA");
  ASSERT_EQ(files->czn.size(), 24u);
  EXPECT_EQ(word(files->czn, 6), 3u);
  EXPECT_EQ(word(files->czn, 7), 12u);
  EXPECT_EQ(files->zip.size(), 2u * kZipIndexEntries);
  EXPECT_EQ(word(files->zip, 16501), 2u);
  // Bucket b starts at the first record of a bucket >= b.
  const int de = state_index_of("DE"), pa = state_index_of("PA");
  ASSERT_EQ(files->cpt.size(), 2u * (kBucketsPerState * 49 + 1));
  EXPECT_EQ(word(files->cpt, de * kBucketsPerState + ('D' - 'A')), 0u);
  EXPECT_EQ(word(files->cpt, de * kBucketsPerState + ('E' - 'A')), 1u);
  EXPECT_EQ(word(files->cpt, pa * kBucketsPerState + ('E' - 'A')), 1u);
  EXPECT_EQ(word(files->cpt, pa * kBucketsPerState + ('F' - 'A')), 2u);
  EXPECT_EQ(word(files->cpt, kBucketsPerState * 49), 2u);
  EXPECT_EQ(text(files->sta).substr(0, 9), "AL AR AZ ");
  EXPECT_EQ(files->sta.size(), 3u * 49);
  EXPECT_EQ(files->stn.size(), static_cast<size_t>(kStateListLineSize) * 49);
  EXPECT_EQ(text(files->stn).substr(0, kStateListLineSize), "AL  Alabama" + std::string(12, ' ') + "\n");
  EXPECT_NE(text(files->stn).find("DC  Dist. of Columbia"), std::string::npos);
}

TEST(PlaceFiles, EncoderRefusesARecordWithoutAStateAndAnOverfullBucket) {
  std::vector<uint16_t> zip_index(kZipIndexEntries, 0);
  std::vector<PlaceRecord> stateless = {record("PA", "ERIE", 16501, 0)};
  stateless[0].state = -1;
  EXPECT_FALSE(encode_place_files(stateless, zip_index));
  std::vector<PlaceRecord> full(kMaxBucketRecords + 1, record("NY", "BUFFALO", 14201, 0));
  BuildResult<PlaceFileBytes> refused = encode_place_files(full, zip_index);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("1490 places in state NY under letter B"), std::string::npos) << refused.error();
  full.pop_back();
  EXPECT_TRUE(encode_place_files(full, zip_index));
}

TEST(NetworkFiles, JunctionNamesOfNoStateHaveBlanksForTheState) {
  std::vector<unsigned char> nid = junction_name_file({"ERIE", "", ""}, {36, -1, 49});
  EXPECT_EQ(std::string(nid.begin(), nid.end()), "ERIE         PA" + std::string(30, ' '));
}

TEST(BuildResults, CarryTheValueOrTheReason) {
  BuildResult<int> done = 7;
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, 7);
  EXPECT_EQ(done.error(), "");
  BuildResult<int> failed = build_failure("no such file");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no such file");
  // A failure always says something, and a done status is never a failure.
  BuildResult<int> silent = BuildStatus::failure("");
  EXPECT_FALSE(silent.ok());
  BuildResult<int> from_done_status = BuildStatus{};
  EXPECT_FALSE(from_done_status.ok());
  EXPECT_FALSE(from_done_status.error().empty());
  EXPECT_TRUE(BuildStatus{});
}
