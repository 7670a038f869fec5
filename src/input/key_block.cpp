#include "input/key_block.h"

namespace idxsort {

namespace {

// Key bytes of texts that together hold at most this many bytes have end
// offsets of one byte; longer ones, of two.
constexpr size_t kNarrowTexts = 255;

// The width of the end offsets in key bytes of `key_bytes` bytes in all.
size_t offset_width(size_t key_bytes) { return key_bytes <= kKeyTexts + kNarrowTexts ? 1 : 2; }

}  // namespace

size_t KeyBlock::key_bytes_size(const EntryTexts& texts) {
  size_t total = 0;
  for (int i = 0; i < kKeyTexts; ++i) total += texts[i].size();
  assert(total < 65536);
  return (total <= kNarrowTexts ? size_t{1} : size_t{2}) * kKeyTexts + total;
}

void KeyBlock::write_key_bytes(const EntryTexts& texts, char* p, size_t size) {
  size_t width = offset_width(size);
  uint16_t end = 0;
  for (int i = 0; i < kKeyTexts; ++i) {
    end = static_cast<uint16_t>(end + texts[i].size());
    if (width == 1) {
      p[i] = static_cast<char>(end);
    } else {
      std::memcpy(p + size_t{2} * i, &end, sizeof end);
    }
  }
  p += width * kKeyTexts;
  for (int i = 0; i < kKeyTexts; ++i) {
    if (texts[i].empty()) continue;
    std::memcpy(p, texts[i].data(), texts[i].size());
    p += texts[i].size();
  }
}

uint16_t KeyBlock::text_classes(const EntryTexts& texts) {
  uint16_t classes = 0;
  for (int i = 0; i < kKeyTexts; ++i) {
    classes = static_cast<uint16_t>(classes | static_cast<unsigned>(key_class_of(texts[i])) << (2 * i));
  }
  return classes;
}

void KeyBlock::write_header(char* block, size_t key_bytes, uint32_t number, uint16_t classes) {
  std::memcpy(block + kNumber, &number, sizeof number);
  block[kOffsetWidth] = static_cast<char>(offset_width(key_bytes));
  std::memcpy(block + kClasses, &classes, sizeof classes);
}

}  // namespace idxsort
