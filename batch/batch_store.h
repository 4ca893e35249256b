// The stores of a batch run: what a whole job is planned and written from
// (its records, its two-stop records by origin, its results), each kept in
// memory up to a budget of bytes and beyond it in sorted runs in a temporary
// file, and read back merged in the order of their keys. So a job's memory
// stays bounded whatever its size, and a job that fits keeps it all in
// memory and touches no file.
//
// Entries are appended by one thread at a time. Once sealed, a store is read
// by any number of cursors at once, each with its own buffers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/spill_file.h"

// What a store spills to: its runs in one temporary file.
struct StoreRuns {
  platform::SpillFile* file = nullptr;
  std::vector<uint64_t> run_start;   // byte offsets; run_start.back() is the end
  StoreRuns() = default;
  StoreRuns(StoreRuns&& other) noexcept { *this = std::move(other); }
  StoreRuns& operator=(StoreRuns&& other) noexcept;
  StoreRuns(const StoreRuns&) = delete;
  StoreRuns& operator=(const StoreRuns&) = delete;
  ~StoreRuns();
  // Appends a run; false when the file cannot take it (the caller keeps the
  // bytes in memory then).
  bool add(const void* bytes, size_t size);
  void clear();
  size_t count() const { return run_start.empty() ? 0 : run_start.size() - 1; }
};

// 64-bit keys, appended in any order, read back in ascending order.
class KeyStore {
 public:
  explicit KeyStore(size_t budget_bytes) : budget_(budget_bytes / sizeof(uint64_t)) {}
  void add(uint64_t key);
  // After the last add, before the first cursor.
  void seal();
  void clear();
  uint64_t size() const { return total_; }
  bool spilled() const { return runs_.count() > 0; }

  class Cursor {
   public:
    explicit Cursor(const KeyStore& store);
    // The next key in order; false at the end.
    bool next(uint64_t& key);

   private:
    struct Source {
      std::vector<uint64_t> buffer;
      size_t at = 0;
      uint64_t offset = 0;   // of the next bytes of its run in the file
      uint64_t end = 0;
      bool memory = false;   // the store's part in memory
    };
    bool peek(Source& source, uint64_t& key);
    const KeyStore& store_;
    std::vector<Source> sources_;
  };

 private:
  void spill();
  size_t budget_;
  std::vector<uint64_t> keys_;
  StoreRuns runs_;
  uint64_t total_ = 0;
};

// Entries of a key and up to 65535 bytes, appended in any order of their
// keys, read back in ascending order of their keys (equal keys as appended).
class EntryStore {
 public:
  explicit EntryStore(size_t budget_bytes) : budget_(budget_bytes) {}
  void add(uint64_t key, const void* bytes, uint16_t size);
  void seal();
  void clear();
  uint64_t size() const { return total_; }
  bool spilled() const { return runs_.count() > 0; }

  struct Entry {
    uint64_t key;
    const uint8_t* bytes;
    uint16_t size;
  };
  class Cursor {
   public:
    explicit Cursor(const EntryStore& store);
    // The next entry in order, its bytes good until the next call; false at
    // the end.
    bool next(Entry& entry);

   private:
    struct Source {
      std::vector<uint8_t> buffer;
      size_t at = 0;   // next entry in buffer
      size_t filled = 0;
      uint64_t offset = 0;   // of the next bytes of its run in the file
      uint64_t end = 0;
      bool memory = false;   // the store's part in memory, read through its order
      size_t order_at = 0;
    };
    bool peek(size_t source, Entry& entry);
    void advance(size_t source, const Entry& entry);
    const EntryStore& store_;
    std::vector<Source> sources_;
  };

 private:
  void spill();
  size_t budget_;
  std::vector<uint8_t> bytes_;    // [key 8][size 2][bytes] each
  std::vector<uint32_t> order_;   // offsets of the entries in memory, in key order once sealed
  bool in_order_ = true;          // appended in ascending order of keys so far
  uint64_t last_key_ = 0;
  StoreRuns runs_;
  uint64_t total_ = 0;
};
