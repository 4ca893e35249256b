#include "batch/batch_store.h"

#include "base/messages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kReadKeys = 8192;     // keys a file run's cursor reads at a time
constexpr size_t kReadBytes = 65536;   // bytes an entry run's cursor reads at a time
constexpr size_t kEntryHead = 10;      // key and size

uint64_t key_at(const uint8_t* entry) {
  uint64_t key;
  std::memcpy(&key, entry, 8);
  return key;
}

uint16_t size_at(const uint8_t* entry) {
  uint16_t size;
  std::memcpy(&size, entry + 8, 2);
  return size;
}

}   // namespace

StoreRuns::~StoreRuns() { clear(); }

StoreRuns& StoreRuns::operator=(StoreRuns&& other) noexcept {
  if (this != &other) {
    clear();
    file = other.file;
    run_start = std::move(other.run_start);
    other.file = nullptr;
    other.run_start.clear();
  }
  return *this;
}

bool StoreRuns::add(const void* bytes, size_t size) {
  if (file == nullptr) {
    file = platform::spill_open();
    if (file == nullptr) return false;
    run_start.assign(1, 0);
  }
  if (!platform::spill_append(file, bytes, size)) return false;
  run_start.push_back(platform::spill_size(file));
  return true;
}

void StoreRuns::clear() {
  platform::spill_close(file);
  file = nullptr;
  run_start.clear();
}

void KeyStore::add(uint64_t key) {
  // The whole budget at once: a vector left to grow may take twice it.
  if (keys_.capacity() == 0 && budget_ != SIZE_MAX) keys_.reserve(budget_);
  keys_.push_back(key);
  ++total_;
  if (keys_.size() >= budget_) spill();
}

void KeyStore::spill() {
  std::sort(keys_.begin(), keys_.end());
  if (runs_.add(keys_.data(), keys_.size() * sizeof(uint64_t)))
    keys_.clear();
  else
    budget_ = SIZE_MAX;   // no file to be had: the keys stay in memory from now on
}

void KeyStore::seal() { std::sort(keys_.begin(), keys_.end()); }

void KeyStore::clear() {
  keys_.clear();
  runs_.clear();
  total_ = 0;
}

namespace {

// A cursor's sources: each run of the file, then the part in memory.
template <typename Source>
std::vector<Source> sources_of(const StoreRuns& runs) {
  std::vector<Source> sources(runs.count() + 1);
  for (size_t r = 0; r < runs.count(); ++r) {
    sources[r].offset = runs.run_start[r];
    sources[r].end = runs.run_start[r + 1];
  }
  sources.back().memory = true;
  return sources;
}

}   // namespace

KeyStore::Cursor::Cursor(const KeyStore& store)
    : store_(store), sources_(sources_of<Source>(store.runs_)) {}

bool KeyStore::Cursor::peek(Source& source, uint64_t& key) {
  if (source.memory) {
    if (source.at >= store_.keys_.size()) return false;
    key = store_.keys_[source.at];
    return true;
  }
  if (source.at == source.buffer.size()) {
    if (source.offset >= source.end) return false;
    const size_t count = static_cast<size_t>(
        std::min<uint64_t>(kReadKeys, (source.end - source.offset) / sizeof(uint64_t)));
    source.buffer.resize(count);
    if (!platform::spill_read(store_.runs_.file, source.offset, source.buffer.data(),
                              count * sizeof(uint64_t))) {
      source.offset = source.end;   // an unreadable run ends there
      source.buffer.clear();
      source.at = 0;
      return false;
    }
    source.offset += count * sizeof(uint64_t);
    source.at = 0;
  }
  key = source.buffer[source.at];
  return true;
}

bool KeyStore::Cursor::next(uint64_t& key) {
  size_t best = sources_.size();
  uint64_t best_key = 0;
  for (size_t s = 0; s < sources_.size(); ++s) {
    uint64_t k;
    if (peek(sources_[s], k) && (best == sources_.size() || k < best_key)) {
      best = s;
      best_key = k;
    }
  }
  if (best == sources_.size()) return false;
  ++sources_[best].at;
  key = best_key;
  return true;
}

void EntryStore::add(uint64_t key, const void* bytes, uint16_t size) {
  // Entries kept in memory for want of a file are addressed in 32 bits.
  if (bytes_.size() + kEntryHead + size > UINT32_MAX) fatal_error(kFatalNoMemory);
  if (key < last_key_) in_order_ = false;
  last_key_ = key;
  const size_t at = bytes_.size();
  // The budget and room for one more entry at once: a vector left to grow
  // may take twice it.
  if (bytes_.capacity() < at + kEntryHead + size)
    bytes_.reserve(
        std::max(budget_ == SIZE_MAX ? 2 * bytes_.capacity() : budget_ + kEntryHead + 65535,
                 at + kEntryHead + size));
  uint8_t head[kEntryHead];
  std::memcpy(head, &key, 8);
  std::memcpy(head + 8, &size, 2);
  bytes_.insert(bytes_.end(), head, head + kEntryHead);
  const auto* payload = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), payload, payload + size);
  order_.push_back(static_cast<uint32_t>(at));
  ++total_;
  if (bytes_.size() >= budget_) spill();
}

void EntryStore::seal() {
  if (in_order_) return;
  // Keys of 32 bits (record numbers) sorted with their offsets as one
  // number: the offsets keep entries of equal keys in the order added.
  bool narrow = true;
  for (uint32_t at : order_) narrow = narrow && key_at(bytes_.data() + at) <= UINT32_MAX;
  if (narrow) {
    std::vector<uint64_t> keyed(order_.size());
    for (size_t i = 0; i < order_.size(); ++i)
      keyed[i] = key_at(bytes_.data() + order_[i]) << 32 | order_[i];
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(keyed[i]);
  } else {
    std::stable_sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      return key_at(bytes_.data() + a) < key_at(bytes_.data() + b);
    });
  }
  in_order_ = true;
}

void EntryStore::spill() {
  seal();
  if (runs_.file == nullptr) {
    runs_.file = platform::spill_open();
    runs_.run_start.assign(1, 0);
  }
  // The entries in key order, into the file in pieces of a bounded size.
  bool written = runs_.file != nullptr;
  std::vector<uint8_t> piece;
  for (size_t i = 0; i < order_.size() && written; ++i) {
    const uint8_t* entry = bytes_.data() + order_[i];
    piece.insert(piece.end(), entry, entry + kEntryHead + size_at(entry));
    if (piece.size() >= kReadBytes || i + 1 == order_.size()) {
      written = platform::spill_append(runs_.file, piece.data(), piece.size());
      piece.clear();
    }
  }
  if (!written) {
    // No file to be had: the entries stay in memory from now on (what was
    // written of the run lies past the last run and is never read).
    budget_ = SIZE_MAX;
    return;
  }
  runs_.run_start.push_back(platform::spill_size(runs_.file));
  bytes_.clear();
  order_.clear();
  last_key_ = 0;
}

void EntryStore::clear() {
  bytes_.clear();
  order_.clear();
  in_order_ = true;
  last_key_ = 0;
  runs_.clear();
  total_ = 0;
}

EntryStore::Cursor::Cursor(const EntryStore& store)
    : store_(store), sources_(sources_of<Source>(store.runs_)) {}

bool EntryStore::Cursor::peek(size_t s, Entry& entry) {
  Source& source = sources_[s];
  if (source.memory) {
    if (source.order_at >= store_.order_.size()) return false;
    const uint8_t* at = store_.bytes_.data() + store_.order_[source.order_at];
    entry = {key_at(at), at + kEntryHead, size_at(at)};
    return true;
  }
  // A whole entry in the buffer, refilled (the part of an entry left at its
  // end moved to the front first) when it holds less.
  auto whole = [&source]() {
    if (source.filled - source.at < kEntryHead) return false;
    return source.filled - source.at >= kEntryHead + size_at(source.buffer.data() + source.at);
  };
  if (!whole()) {
    if (source.offset >= source.end) return false;
    if (source.filled > source.at)   // (an empty buffer may have no bytes at all)
      std::memmove(source.buffer.data(), source.buffer.data() + source.at, source.filled - source.at);
    source.filled -= source.at;
    source.at = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(
        kReadBytes + kEntryHead + 65535 - source.filled, source.end - source.offset));
    source.buffer.resize(source.filled + want);
    if (!platform::spill_read(store_.runs_.file, source.offset,
                              source.buffer.data() + source.filled, want)) {
      source.offset = source.end;
      source.filled = source.at = 0;
      return false;
    }
    source.offset += want;
    source.filled += want;
    if (!whole()) return false;   // a run cut short
  }
  const uint8_t* at = source.buffer.data() + source.at;
  entry = {key_at(at), at + kEntryHead, size_at(at)};
  return true;
}

void EntryStore::Cursor::advance(size_t s, const Entry& entry) {
  Source& source = sources_[s];
  if (source.memory)
    ++source.order_at;
  else
    source.at += kEntryHead + entry.size;
}

bool EntryStore::Cursor::next(Entry& entry) {
  size_t best = sources_.size();
  Entry best_entry{};
  for (size_t s = 0; s < sources_.size(); ++s) {
    Entry e;
    if (peek(s, e) && (best == sources_.size() || e.key < best_entry.key)) {
      best = s;
      best_entry = e;
    }
  }
  if (best == sources_.size()) return false;
  advance(best, best_entry);
  entry = best_entry;
  return true;
}
