#include "batch/batch_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keys and entries come back in order whether the store keeps them in memory
// or spills most of them to its file in many runs; entries of equal keys in
// the order they were added.
TEST(BatchStore, GivesBackInKeyOrderWhetherItSpillsOrNot) {
  for (size_t budget : {size_t{1} << 30, size_t{512}, size_t{40}}) {
    SCOPED_TRACE(budget);
    std::mt19937 random(3);
    KeyStore keys(budget);
    EntryStore entries(budget);
    std::vector<uint64_t> added_keys;
    std::vector<std::pair<uint64_t, std::string>> added;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t key = random() % 500;
      keys.add(key << 32 | static_cast<uint32_t>(i));
      added_keys.push_back(key << 32 | static_cast<uint32_t>(i));
      const std::string bytes(static_cast<size_t>(random() % 70), static_cast<char>('a' + i % 26));
      entries.add(key, bytes.data(), static_cast<uint16_t>(bytes.size()));
      added.push_back({key, bytes});
    }
    keys.seal();
    entries.seal();
    EXPECT_EQ(keys.spilled(), budget < 1000);
    EXPECT_EQ(entries.spilled(), budget < 1000);
    std::sort(added_keys.begin(), added_keys.end());
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two cursors at once read the same.
    KeyStore::Cursor first(keys), second(keys);
    for (uint64_t expected : added_keys) {
      uint64_t a = 0, b = 0;
      ASSERT_TRUE(first.next(a));
      ASSERT_TRUE(second.next(b));
      ASSERT_EQ(a, expected);
      ASSERT_EQ(b, expected);
    }
    uint64_t past = 0;
    EXPECT_FALSE(first.next(past));
    EntryStore::Cursor cursor(entries);
    for (const auto& [key, bytes] : added) {
      EntryStore::Entry entry{};
      ASSERT_TRUE(cursor.next(entry));
      ASSERT_EQ(entry.key, key);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(entry.bytes), entry.size), bytes);
    }
    EntryStore::Entry none{};
    EXPECT_FALSE(cursor.next(none));
    keys.clear();
    entries.clear();
    EXPECT_EQ(keys.size(), 0u);
    EXPECT_FALSE(entries.spilled());
  }
}

// An entry of the greatest size, spilled, comes back whole.
TEST(BatchStore, KeepsTheLargestEntriesWhole) {
  EntryStore entries(100);
  const std::string big(65535, 'x');
  entries.add(2, big.data(), 65535);
  entries.add(1, "y", 1);
  entries.add(3, big.data(), 65535);
  entries.seal();
  EntryStore::Cursor cursor(entries);
  EntryStore::Entry entry{};
  for (uint64_t key : {1u, 2u, 3u}) {
    ASSERT_TRUE(cursor.next(entry));
    EXPECT_EQ(entry.key, key);
    EXPECT_EQ(entry.size, key == 1 ? 1 : 65535);
  }
  EXPECT_FALSE(cursor.next(entry));
}

}   // namespace
