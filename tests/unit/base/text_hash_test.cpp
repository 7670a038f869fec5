// Texts made to share a hash: families of texts that a hash of one
// multiplication a word, or one that mixes no secret in, sends all to one
// value; each must spread over the values, and over the slots of a table
// (the low bits) and the tags of one (the high bits). And a text's hash is
// that of its bytes alone, wherever they lie and whatever follows them.
#include "base/text_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace idxsort {
namespace {

std::string word_text(const std::vector<uint64_t>& words) {
  std::string text(8 * words.size(), '\0');
  std::memcpy(text.data(), words.data(), text.size());
  return text;
}

// 4096 texts of 24 words: for each of 12 pairs of words, either both as
// they are or the first with its top bit flipped and the second with bit
// 28 flipped. Hashing h = rotl((h ^ w) * K, 29) word by word gives all of
// them one value, whatever the starting value: the product keeps a flip of
// the top bit as it is, and the rotation brings it to bit 28.
std::vector<std::string> flipped_pairs() {
  std::vector<std::string> texts;
  for (uint32_t choice = 0; choice < 4096; ++choice) {
    std::vector<uint64_t> words(24);
    for (size_t i = 0; i < words.size(); ++i) words[i] = 0x6162636465666768ULL + i;
    for (int pair = 0; pair < 12; ++pair) {
      if ((choice >> pair) & 1) {
        words[2 * pair] ^= uint64_t{1} << 63;
        words[2 * pair + 1] ^= uint64_t{1} << 28;
      }
    }
    texts.push_back(word_text(words));
  }
  return texts;
}

// Texts alike but for a little: one byte of a long text, the length of a
// run of one letter, the last byte of texts of every length below 16.
std::vector<std::string> one_byte_apart() {
  std::vector<std::string> texts;
  for (int i = 0; i < 4096; ++i) {
    std::string text(100, 'a');
    text[static_cast<size_t>(i % 100)] = static_cast<char>('b' + i / 100);
    texts.push_back(text);
  }
  return texts;
}
std::vector<std::string> runs_of_one_letter() {
  std::vector<std::string> texts;
  for (size_t n = 0; n < 4096; ++n) texts.push_back(std::string(n, 'x'));
  return texts;
}
std::vector<std::string> short_tails() {
  std::vector<std::string> texts;
  for (size_t n = 1; n < 16; ++n) {
    for (int last = 0; last < 256; ++last) {
      std::string text(n, 'k');
      text.back() = static_cast<char>(last);
      texts.push_back(text);
    }
  }
  return texts;
}

struct Family {
  const char* name;
  std::function<std::vector<std::string>()> make;
};

TEST(TextHash, TextsMadeToCollideSpreadOverValuesSlotsAndTags) {
  const Family families[] = {
      {"flipped pairs", flipped_pairs},
      {"one byte apart", one_byte_apart},
      {"runs of one letter", runs_of_one_letter},
      {"short tails", short_tails},
  };
  for (const Family& family : families) {
    std::vector<std::string> texts = family.make();
    std::set<uint64_t> values, slots, tags;
    for (const std::string& text : texts) {
      uint64_t h = text_hash(text);
      values.insert(h);
      slots.insert(h & 4095);
      tags.insert(h >> 52);
    }
    // Random values would fill about 63% of 4096 slots or tags; a hash
    // that sends the family to a few values fills a few.
    size_t buckets = std::min<size_t>(texts.size(), 4096);
    EXPECT_EQ(values.size(), texts.size()) << family.name;
    EXPECT_GT(slots.size(), buckets / 2) << family.name;
    EXPECT_GT(tags.size(), buckets / 2) << family.name;
  }
}

TEST(TextHash, DependsOnTheBytesAloneWhereverTheyLie) {
  std::vector<std::string> texts = {"",
                                    "a",
                                    "ab",
                                    "abc",
                                    "abcd",
                                    "seven!!",
                                    "eight!!!",
                                    "fifteen bytes!!",
                                    "sixteen bytes!!!",
                                    "seventeen bytes!!",
                                    std::string(100, 'q')};
  for (const std::string& text : texts) {
    uint64_t expected = text_hash(text);
    // The same bytes at every alignment, followed by bytes of every kind.
    for (size_t offset = 0; offset < 8; ++offset) {
      for (char after : {'\0', 'z', '\xff'}) {
        std::string buffer(offset, '#');
        buffer += text;
        buffer += std::string(32, after);
        EXPECT_EQ(text_hash(std::string_view(buffer).substr(offset, text.size())), expected)
            << "\"" << text << "\" at " << offset;
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
