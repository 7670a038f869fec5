#include "input/entry_batch.h"

#include <cassert>
#include <cstring>

#include "input/key_table.h"

namespace idxsort {

namespace {

// The bytes of an entry: its line (int64), the hash of its key bytes
// (uint64), their size (uint32), the encapsulator's length (uint16), the
// page text's length, the number of page fields and the page kind (a byte
// each), the classes of the key texts (uint16), whether the key is that of
// the entry before (a byte); then the page fields, the encapsulator, the
// page text and the key bytes. Nothing is aligned: every value is copied in
// and out.
constexpr size_t kLine = 0;
constexpr size_t kHash = 8;
constexpr size_t kKeySize = 16;
constexpr size_t kEncapLength = 20;
constexpr size_t kPageTextLength = 22;
constexpr size_t kFieldCount = 23;
constexpr size_t kPageKind = 24;
constexpr size_t kKeyClasses = 25;
constexpr size_t kSameKey = 27;
constexpr size_t kHeader = 28;

template <class T>
void put(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}
template <class T>
T get(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

void EntryBatch::add(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind, int64_t source_line) {
  std::string_view encap = texts[kEncap];
  std::string_view page = texts[kPageText];
  assert(!fields.empty() && fields.size() <= 255);
  assert(encap.size() < 65536 && page.size() <= 255);
  size_t field_bytes = sizeof(int32_t) * fields.size();
  size_t key_size = KeyBlock::key_bytes_size(texts);
  if (bytes_.empty()) {
    // Nothing before, also in a batch whose bytes were moved away.
    bytes_.reserve(expected_bytes_);
    unhashed_ = before_ = kNone;
  }
  hash_pending();
  size_t at = bytes_.size();
  char* p = bytes_.extend(kHeader + field_bytes + encap.size() + page.size() + key_size);
  char* trailer = p + kHeader;
  if (field_bytes) std::memcpy(trailer, fields.data(), field_bytes);
  if (!encap.empty()) std::memcpy(trailer + field_bytes, encap.data(), encap.size());
  if (!page.empty()) std::memcpy(trailer + field_bytes + encap.size(), page.data(), page.size());
  char* key = trailer + field_bytes + encap.size() + page.size();
  KeyBlock::write_key_bytes(texts, key, key_size);
  put<int64_t>(p + kLine, source_line);
  put<uint64_t>(p + kHash, 0);
  put<uint32_t>(p + kKeySize, static_cast<uint32_t>(key_size));
  put<uint16_t>(p + kEncapLength, static_cast<uint16_t>(encap.size()));
  put<uint8_t>(p + kPageTextLength, static_cast<uint8_t>(page.size()));
  put<uint8_t>(p + kFieldCount, static_cast<uint8_t>(fields.size()));
  put<int8_t>(p + kPageKind, static_cast<int8_t>(page_kind));
  put<uint16_t>(p + kKeyClasses, KeyBlock::text_classes(texts));
  put<uint8_t>(p + kSameKey, 0);
  ++size_;
  unhashed_ = at;
}

// The key bytes of an entry were written by many small stores, which a
// word read at once cannot take from the core's store queue: hashed right
// away, each word would wait until they have reached the cache. The hash
// is made when the next entry is added, or read, instead; so is the
// comparison with the key of the entry before, whose hash a key equal to
// it takes.
void EntryBatch::hash_pending() {
  if (unhashed_ == kNone) return;
  char* p = bytes_.data() + unhashed_;
  KeyHash key = settle(key_bytes_at(unhashed_));
  put<uint64_t>(p + kHash, key.hash);
  put<uint8_t>(p + kSameKey, key.same_as_before ? 1 : 0);
  before_ = unhashed_;
  unhashed_ = kNone;
}

std::string_view EntryBatch::key_bytes_at(size_t at) const {
  const char* p = bytes_.data() + at;
  size_t trailer = sizeof(int32_t) * get<uint8_t>(p + kFieldCount) + get<uint16_t>(p + kEncapLength) +
                   get<uint8_t>(p + kPageTextLength);
  return {p + kHeader + trailer, get<uint32_t>(p + kKeySize)};
}

EntryBatch::KeyHash EntryBatch::settle(std::string_view key) const {
  if (before_ != kNone && key == key_bytes_at(before_)) return {get<uint64_t>(bytes_.data() + before_ + kHash), true};
  return {KeyTable::hash(key), false};
}

EntryBatch::Entry EntryBatch::entry_at(size_t& at) const {
  const char* p = bytes_.data() + at;
  Entry e;
  e.source_line = get<int64_t>(p + kLine);
  e.key_hash = get<uint64_t>(p + kHash);
  uint32_t key_size = get<uint32_t>(p + kKeySize);
  e.encap_length = get<uint16_t>(p + kEncapLength);
  e.page_text_length = get<uint8_t>(p + kPageTextLength);
  e.page_field_count = get<uint8_t>(p + kFieldCount);
  e.page_kind = get<int8_t>(p + kPageKind);
  e.key_classes = get<uint16_t>(p + kKeyClasses);
  e.same_key_as_before = get<uint8_t>(p + kSameKey) != 0;
  size_t trailer = sizeof(int32_t) * e.page_field_count + e.encap_length + e.page_text_length;
  e.trailer = std::string_view(p + kHeader, trailer);
  e.key_bytes = std::string_view(p + kHeader + trailer, key_size);
  if (at == unhashed_) {
    // The last entry added, not yet settled.
    KeyHash key = settle(e.key_bytes);
    e.key_hash = key.hash;
    e.same_key_as_before = key.same_as_before;
  }
  at += kHeader + trailer + key_size;
  return e;
}

}  // namespace idxsort
