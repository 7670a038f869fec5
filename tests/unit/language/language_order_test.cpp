// Ordering by language: the comparison of two texts,
// letter groups and their headings in several locales, and order keys that
// must agree with the comparison on any bytes.
#include "language/language_order.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace idxsort {
namespace {

const LanguageOrder& order_for(const std::string& id) {
  static std::map<std::string, std::unique_ptr<LanguageOrder>> orders;
  std::unique_ptr<LanguageOrder>& order = orders[id];
  if (!order) order = std::make_unique<LanguageOrder>(id);
  return *order;
}

int sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

TEST(LanguageCompare, TextsInLocales) {
  struct Case {
    const char* locale;
    const char* x;
    const char* y;
    bool letter_ordering;
    int want;
  } cases[] = {
      // Classes first: empty, symbols, numbers, letters.
      {"", "", "!", false, -1},
      {"", "!", "1", false, -1},
      {"", "1a", "1", false, -1},
      {"", "9", "10", false, -1},
      {"", "007", "7", false, 0},
      {"", "99", "apple", false, -1},
      // Case after accents after letters; a shorter text first.
      {"", "apfel", "Apfel", false, -1},
      {"", "Apfel", "\xc3\x84pfel", false, -1},
      {"", "\xc3\x84pfel", "Apfelz", false, -1},
      {"de", "\xc3\x84pfel", "Zebra", false, -1},
      // Swedish letters after Z.
      {"sv", "Zebra", "\xc3\x84pple", false, -1},
      {"sv", "\xc3\x85sa", "\xc3\x84pple", false, -1},
      // The phone book order reads Ä as Ae.
      {"de-u-co-phonebk", "\xc3\x84pfel", "Aerger", false, -1},
      {"de@collation=phonebook", "Aepfel", "\xc3\x84pfel", false, -1},
      {"de", "Aerger", "\xc3\x84pfel", false, -1},
      // Hungarian: cs after every c.
      {"hu", "cukor", "csak", false, -1},
      {"", "csak", "cukor", false, -1},
      // Chinese: Han before Latin, but letter groups decide first.
      {"zh", "\xe9\x98\xbf", "apple", false, -1},              // 阿 apple, both under A
      {"zh", "apple", "\xe5\x8c\x97\xe4\xba\xac", false, -1},  // 北京 under B
      // Texts that collate equal are ordered by their bytes.
      {"", "\xef\xbf\xbd", "\xf0\x9f\x98", false, -1},  // U+FFFD, and a cut 4-byte sequence read as one
      {"", "\xc3\xc3", "\xef\xbf\xbd", false, 1},       // two U+FFFD after one
      {"", "e\xcc\x81", "\xc3\xa9", false, -1},         // é decomposed, é composed: equal but for bytes
      // Blanks count, unless letters alone are compared.
      {"", "ab c", "abb", false, -1},
      {"", "ab c", "abb", true, 1},
      {"", "a b", "ab", true, -1},  // equal without blanks: the whole texts decide
      {"", "ab", "a\tb", true, 1},
      {"", "! b", "!a", true, -1},  // symbols keep their blanks
  };
  for (const Case& c : cases) {
    const LanguageOrder& order = order_for(c.locale);
    SCOPED_TRACE(std::string(c.locale) + ": " + c.x + " / " + c.y);
    EXPECT_EQ(order.compare_keys(c.x, c.y, c.letter_ordering), c.want);
    EXPECT_EQ(order.compare_keys(c.y, c.x, c.letter_ordering), -c.want);
  }
}

TEST(LanguageBuckets, LabelsInLocales) {
  struct Case {
    const char* locale;
    const char* text;
    const char* label;
    const char* lower;
  } cases[] = {
      {"de", "\xc3\x84pfel", "A", "a"},
      {"de", "\xef\xac\x81x", "F", "f"},                                   // ﬁx
      {"de", "\xce\xa9\xce\x9c\xce\x95", "\xe2\x80\xa6", "\xe2\x80\xa6"},  // Greek: the overflow group
      {"sv", "\xc3\x85sa", "\xc3\x85", "\xc3\xa5"},                        // Å
      {"sv", "\xc3\x84pple", "\xc3\x84", "\xc3\xa4"},                      // Ä
      {"sv",
       "\xc3\xbc"
       "ber",
       "Y", "y"},  // ü goes with y
      {"hu", "csak", "CS", "cs"},
      {"hu", "cukor", "C", "c"},
      {"hu", "dzsungel", "DZS", "dzs"},
      {"hu", "dz\xc3\xa9ta", "DZ", "dz"},
      {"hu", "gy\xc3\xa1r", "GY", "gy"},
      {"hu", "zs\xc3\xa1k", "ZS", "zs"},
      {"hu", "z\xc3\xb6ld", "Z", "z"},
      {"pl",
       "\xc5\x82\xc3\xb3"
       "d\xc5\xba",
       "\xc5\x81", "\xc5\x82"},                                                        // łódź under Ł
      {"pl", "\xc5\x9bnieg", "\xc5\x9a", "\xc5\x9b"},                                  // śnieg under Ś
      {"is", "\xc3\xbeorn", "\xc3\x9e", "\xc3\xbe"},                                   // þorn under Þ
      {"is", "\xc3\xa1r", "\xc3\x81", "\xc3\xa1"},                                     // ár under Á
      {"tr", "\xc4\xb1rmak", "I", "\xc4\xb1"},                                         // ırmak: I, lower ı
      {"tr", "i\xc3\xa7", "\xc4\xb0", "i"},                                            // iç: İ, lower i
      {"ja", "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89", "\xe3\x81\x95", "\xe3\x81\x95"},  // さくら under さ
      {"ja", "\xe3\x82\xab\xe3\x83\xa1\xe3\x83\xa9", "\xe3\x81\x8b", "\xe3\x81\x8b"},  // カメラ under か
      {"ja", "\xe3\x81\xb1\xe3\x82\x93", "\xe3\x81\xaf", "\xe3\x81\xaf"},              // ぱん under は
      {"ja", "apple", "A", "a"},
      {"zh", "\xe5\x8c\x97\xe4\xba\xac", "B", "b"},  // 北京
      {"zh", "\xe9\x98\xbf", "A", "a"},              // 阿
      {"zh", "\xe4\xb8\xad\xe5\x9b\xbd", "Z", "z"},  // 中国
      {"", "apple", "A", "a"},
  };
  for (const Case& c : cases) {
    const LanguageOrder& order = order_for(c.locale);
    SCOPED_TRACE(std::string(c.locale) + ": " + c.text);
    int32_t bucket = order.bucket_of(c.text);
    ASSERT_GE(bucket, 0);
    ASSERT_LT(bucket, order.bucket_count());
    EXPECT_EQ(order.bucket_label(bucket, false), c.label);
    EXPECT_EQ(order.bucket_label(bucket, true), c.lower);
  }
}

TEST(LanguageBuckets, GroupOrderFollowsTheLabels) {
  const LanguageOrder& sv = order_for("sv");
  EXPECT_LT(sv.bucket_of("Zorro"), sv.bucket_of("\xc3\x85sa"));
  EXPECT_LT(sv.bucket_of("\xc3\x85sa"), sv.bucket_of("\xc3\x84pple"));
  EXPECT_LT(sv.bucket_of("\xc3\x84pple"), sv.bucket_of("\xc3\x96l"));
  const LanguageOrder& ja = order_for("ja");
  // Latin letters before kana.
  EXPECT_LT(ja.bucket_of("zoo"), ja.bucket_of("\xe3\x81\x82"));
}

TEST(LanguageLocale, FailuresFallBackToRoot) {
  struct Case {
    std::string id;
    std::string locale;
  } cases[] = {
      {"", ""},
      {"C", ""},
      {"posix", ""},
      {"de@collation=", ""},
      {"und-u-kr-others-latn", ""},
      {std::string(143, 'a'), ""},
      {"sv_SE", "sv_SE"},
      {"de-u-co-phonebk", "de@collation=phonebook"},
      {"xx_YY", "xx_YY"},  // no data: ICU falls back, no failure
  };
  for (const Case& c : cases) EXPECT_EQ(order_for(c.id).locale_name(), c.locale) << c.id;
  // Root orders and groups as the English labels show.
  const LanguageOrder& root = order_for("de@collation=");
  EXPECT_EQ(root.bucket_label(root.bucket_of("\xc3\x84pfel"), false), "A");
  EXPECT_EQ(root.compare_keys("cukor", "csak", false), 1);
}

// The locale named in the transcript is the one whose collation data the
// collator uses: neither the identifier asked for nor the name above.
TEST(LanguageOrder, ValidLocaleIsWhereTheCollationDataComesFrom) {
  struct Case {
    std::string id, valid;
  };
  const Case cases[] = {
      {"", "root"},
      {"C", "root"},
      {"sv_SE", "sv"},  // no data of its own: its language's
      {"de", "de"},     // German data, though it orders as root does
      {"pl", "pl"},
      {"xx_YY", "root"},
      {"de@collation=", "root"},  // ICU fails: the root locale is used
      {"de-u-co-phonebk", "de@collation=phonebook"},
  };
  for (const Case& c : cases) EXPECT_EQ(order_for(c.id).valid_locale(), c.valid) << c.id;
}

// Random texts over pieces that make ties, case and accent differences,
// contractions, kana and Han, blanks, digits, 0 and 1 bytes, and
// ill-formed UTF-8 common.
std::string random_text(std::mt19937& rng) {
  static const std::string pieces[] = {"a",
                                       "A",
                                       "b",
                                       "c",
                                       "s",
                                       "z",
                                       " ",
                                       "\t",
                                       "0",
                                       "7",
                                       "!",
                                       "\\",
                                       "\xc3\xa4",      // ä
                                       "\xc3\x84",      // Ä
                                       "a\xcc\x88",     // ä decomposed
                                       "\xc3\x9f",      // ß
                                       "\xc5\x82",      // ł
                                       "\xc3\xa5",      // å
                                       "\xe3\x81\x8b",  // か
                                       "\xe3\x82\xab",  // カ
                                       "\xe5\x8c\x97",  // 北
                                       "\xef\xbf\xbd",  // U+FFFD
                                       "\xc3",
                                       "\xff",
                                       "\xf0\x9f\x98",
                                       "\xed\xa0\x80",
                                       std::string(1, '\0'),
                                       "\x01"};
  std::uniform_int_distribution<int> length(0, 4);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::string text;
  for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

// Comparing concatenated order keys of two texts a key gives the sign of
// comparing the keys text by text.
TEST(LanguageOrderKeys, AgreeWithTheComparison) {
  for (const char* locale : {"", "de", "sv", "hu", "ja", "zh", "de-u-co-phonebk"}) {
    const LanguageOrder& order = order_for(locale);
    OrderKeyWriter writer(order);
    for (bool letter_ordering : {false, true}) {
      std::mt19937 rng(7);
      for (int trial = 0; trial < 3000; ++trial) {
        std::string x[2] = {random_text(rng), random_text(rng)};
        std::string y[2] = {random_text(rng), random_text(rng)};
        if (trial % 3 == 0) y[0] = x[0];
        int want = order.compare_keys(x[0], y[0], letter_ordering);
        if (want == 0) want = order.compare_keys(x[1], y[1], letter_ordering);
        std::string kx, ky;
        for (const std::string& t : x) writer.append(kx, t, letter_ordering);
        for (const std::string& t : y) writer.append(ky, t, letter_ordering);
        ASSERT_EQ(sign(kx.compare(ky)), want)
            << locale << (letter_ordering ? " -l: " : ": ") << x[0] << "|" << x[1] << " / " << y[0] << "|" << y[1];
      }
    }
  }
}

// The shorter keys of the first three levels: where two differ, comparing
// them gives the sign of comparing the texts; where they are equal, the
// texts are numbers of one value, or letters or symbols that only collate
// tells apart. Among the random texts many differ only in the form of an
// accent, in ignorable bytes or in ill-formed bytes read alike.
TEST(LanguageOrderKeys, FirstLevelsAgreeWithTheComparisonWhereTheyDiffer) {
  for (const char* locale : {"", "de", "sv", "ja", "de-u-co-phonebk"}) {
    const LanguageOrder& order = order_for(locale);
    OrderKeyWriter writer(order);
    for (bool letter_ordering : {false, true}) {
      std::mt19937 rng(11);
      int equal_keys_of_unequal_texts = 0;
      for (int trial = 0; trial < 5000; ++trial) {
        std::string x = random_text(rng);
        std::string y = random_text(rng);
        int want = order.compare_keys(x, y, letter_ordering);
        std::string kx, ky;
        writer.append_first_levels(kx, x, letter_ordering);
        writer.append_first_levels(ky, y, letter_ordering);
        if (kx != ky) {
          ASSERT_EQ(sign(kx.compare(ky)), want) << locale << (letter_ordering ? " -l: " : ": ") << x << " / " << y;
          continue;
        }
        KeyClass c = language_class_of(x);
        int told_apart = c == KeyClass::kLetter || c == KeyClass::kSymbol ? order.collate(x, y) : 0;
        ASSERT_EQ(told_apart, want) << locale << (letter_ordering ? " -l: " : ": ") << x << " / " << y;
        if (want != 0) ++equal_keys_of_unequal_texts;
      }
      EXPECT_GT(equal_keys_of_unequal_texts, 0) << locale;
    }
  }
}

}  // namespace
}  // namespace idxsort
