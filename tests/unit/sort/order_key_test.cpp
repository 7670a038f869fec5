// Order keys stand for the keys in the ranking: comparing the heads of two
// order keys, deeper and deeper, must give the order of compare_levels
// whenever it decides at all, and keys whose heads agree up to where one
// order key ends must be equal.
#include "sort/order_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "append_entry.h"
#include "input/entry_store.h"
#include "sort/ordering.h"
#include "style/settings.h"

namespace idxsort {
namespace {

// Keys kept in a store of their own, made from up to six key texts.
class Keys {
 public:
  KeyBlock make(const std::vector<std::string>& texts) {
    std::string_view views[kEntryTexts] = {};
    for (size_t i = 0; i < texts.size() && i < kKeyTexts; ++i) views[i] = texts[i];
    views[kPageText] = "1";
    const int32_t fields[] = {10001};
    return testing::append_entry(store_, views, fields, kArabic, nullptr, 1).keys();
  }

 private:
  EntryStore store_;
};

int sign(int r) { return (r > 0) - (r < 0); }

// The order of two keys by their heads as far as heads reach: nullopt when
// they agree on every head and neither order key has ended.
std::optional<int> compare_by_heads(KeyBlock a, KeyBlock b) {
  for (size_t skip = 0; skip <= kHeadDepth; skip += kHeadBytes) {
    OrderHead ha = order_head(a, skip);
    OrderHead hb = order_head(b, skip);
    if (ha != hb) return ha < hb ? -1 : 1;
    if (order_key_fits(a, skip + kHeadBytes) || order_key_fits(b, skip + kHeadBytes)) return 0;
  }
  return std::nullopt;
}

void expect_heads_agree(KeyBlock a, KeyBlock b) {
  int want = sign(compare_levels(a, b, false));
  std::optional<int> got = compare_by_heads(a, b);
  if (got) {
    EXPECT_EQ(*got, want);
  } else {
    // Where heads cannot decide, the keys share more than the deepest head.
    EXPECT_FALSE(order_key_fits(a, kOrderKeyLimit) || order_key_fits(b, kOrderKeyLimit));
  }
  EXPECT_EQ(compare_by_heads(b, a).value_or(-want), -want);
}

std::string describe(KeyBlock k) {
  std::string out;
  for (int i = 0; i < kKeyTexts; ++i) {
    out += '[';
    for (unsigned char c : k.text(i))
      out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    out += ']';
  }
  return out;
}

TEST(OrderKey, AdversarialPairs) {
  const std::string shared(60, 'q');   // ends within the deepest head
  const std::string longer(150, 'q');  // reaches past it
  const std::string wide(300, 'm');    // key texts over 255 bytes in all
  const std::vector<std::vector<std::string>> pairs[] = {
      {{"a"}, {"A"}},
      {{"Apple"}, {"apple"}},
      {{"ab c"}, {"abb"}},
      {{"007"}, {"7"}},
      {{"007", "x"}, {"7"}},
      {{"9"}, {"10"}},
      {{"0"}, {"00"}},
      {{"3com"}, {"!x"}},
      {{"3com"}, {"5"}},
      {{"#x"}, {"5"}},
      {{"Zeta"}, {"5"}},
      {{std::string(1, '\0')}, {std::string(1, '\x01')}},
      {{std::string("a\0", 2)}, {"a"}},
      {{std::string("a\x01", 2)}, {std::string("a\0", 2)}},
      {{"\x80"}, {"\x7f"}},
      {{"\xff"}, {"a"}},
      {{"\xff"}, {"\x80"}},
      {{"a", "", "b"}, {"a", "b"}},
      {{"a", "", "", "", "c"}, {"a", "", "c"}},
      {{"a"}, {"a", "", "b"}},
      {{"a", "x"}, {"a"}},
      {{shared + "a"}, {shared + "b"}},
      {{shared + "A"}, {shared + "a"}},
      {{shared, "x"}, {shared, "y"}},
      {{shared + "1"}, {shared + "01"}},
      {{std::string(70, '1')}, {std::string(69, '1') + "2"}},
      {{"0000" + std::string(70, '1')}, {std::string(70, '1')}},
      {{longer + "a"}, {longer + "b"}},
      {{longer}, {longer + "a"}},
      {{wide, "a"}, {wide, "b"}},
      {{"a", wide}, {"b", wide}},
      {{"a", wide}, {"a", wide + "b"}},
      {{std::string(100, 'A') + "b"}, {std::string(100, 'a') + "a"}},
      {{"Ab" + std::string(20, 'x')}, {"aB" + std::string(20, 'x')}},
  };
  Keys keys;
  for (const auto& pair : pairs) {
    KeyBlock a = keys.make(pair[0]);
    KeyBlock b = keys.make(pair[1]);
    SCOPED_TRACE(describe(a) + " against " + describe(b));
    expect_heads_agree(a, b);
    expect_heads_agree(a, a);
    EXPECT_EQ(compare_by_heads(a, keys.make(pair[0])).value_or(0), 0);
  }
}

// Random keys over pieces that make ties, case differences, numbers with
// leading zeros, symbols, bytes 0, 1, 0x80 and 0xff, empty levels and long
// shared beginnings; each is also compared with a copy changed at one
// byte, so that pairs often share most of their order keys.
TEST(OrderKey, RandomKeysOrderAsTheirTexts) {
  static const std::string pieces[] = {"a",
                                       "A",
                                       "z",
                                       "Z",
                                       "b",
                                       " ",
                                       "0",
                                       "00",
                                       "007",
                                       "7",
                                       "1",
                                       "9",
                                       "#",
                                       "~",
                                       "3c",
                                       "!",
                                       "\x80",
                                       "\xff",
                                       "\x01",
                                       "ab",
                                       "aB",
                                       "\x7f",
                                       "@",
                                       "[",
                                       "`",
                                       "{",
                                       std::string(1, '\0'),
                                       std::string(40, 'q'),
                                       std::string(200, 'Q')};
  std::mt19937 rng(7);
  auto text = [&](bool may_be_empty) {
    std::string t;
    for (int n = static_cast<int>(rng() % 4) + (may_be_empty ? 0 : 1); n > 0; --n)
      t += pieces[rng() % std::size(pieces)];
    return t;
  };
  auto key = [&] {
    std::vector<std::string> texts(kKeyTexts);
    int levels = 1 + static_cast<int>(rng() % 3);
    for (int l = 0; l < levels; ++l) {
      texts[2 * l] = text(false);
      if (rng() % 3 == 0) texts[2 * l + 1] = text(false);
    }
    return texts;
  };
  Keys keys;
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> x = key();
    std::vector<std::string> y = rng() % 2 ? key() : x;
    if (y == x) {
      std::string& t = y[rng() % 2 == 0 ? 0 : 2 * (rng() % 3)];
      if (t.empty()) {
        t = "a";
      } else {
        t[rng() % t.size()] = pieces[rng() % 23][0];
      }
      // Levels stay well formed: none after an empty one.
      if (y[2].empty()) y[3] = y[4] = y[5] = "";
      if (y[4].empty()) y[5] = "";
    }
    KeyBlock a = keys.make(x);
    KeyBlock b = keys.make(y);
    SCOPED_TRACE(describe(a) + " against " + describe(b));
    expect_heads_agree(a, b);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace idxsort
