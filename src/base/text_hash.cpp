#include "base/text_hash.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace idxsort {

namespace {

__extension__ using Product = unsigned __int128;

// The two halves of the full product of a and b, folded into one word:
// each bit of either factor reaches most bits of it, in a way that depends
// on every bit of the other.
uint64_t fold(uint64_t a, uint64_t b) {
  Product p = static_cast<Product>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

uint64_t load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

struct Secret {
  uint64_t a, b, c;
};

Secret draw_secret() {
  uint64_t words[3] = {};
  if (getentropy(words, sizeof words) != 0) {
    // No entropy from the system: the clocks and where the stack lies,
    // which still change from run to run.
    words[0] = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    words[1] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&words));
    words[2] = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  return {words[0], words[1], words[2]};
}

// Drawn once, before main; never changed. Every thread reads it.
const Secret kSecret = draw_secret();

}  // namespace

uint64_t text_hash(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t h = kSecret.a ^ n;
  size_t k = 0;
  for (; k + 16 <= n; k += 16) h = fold(load64(p + k) ^ kSecret.b, load64(p + k + 8) ^ h);
  // The last 0 to 15 bytes, as two words whose loads may overlap: for a
  // given number of bytes left, different bytes give different words.
  const size_t rest = n - k;
  uint64_t x = 0;
  uint64_t y = 0;
  if (rest >= 8) {
    x = load64(p + k);
    y = load64(p + n - 8);
  } else if (rest >= 4) {
    x = load32(p + k);
    y = load32(p + n - 4);
  } else if (rest > 0) {
    auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[k + i])}; };
    x = byte(0) << 16 | byte(rest / 2) << 8 | byte(rest - 1);
  }
  h = fold(x ^ kSecret.b, y ^ h);
  return fold(h ^ kSecret.c, kSecret.a ^ 0x9e3779b97f4a7c15ULL);
}

}  // namespace idxsort
