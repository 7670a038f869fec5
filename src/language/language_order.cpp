#include "language/language_order.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <new>

#include "language/locale_choice.h"
#include "order/byte_order.h"
#include "order/characters.h"

namespace idxsort {

namespace {

std::string without_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!is_blank(c)) out += c;
  }
  return out;
}

// A text's bytes, so that they keep their order and can be followed by a
// terminating 0: 0 and 1 become two bytes each.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b <= 1) {
      out += '\1';
      out += static_cast<char>(b + 1);
    } else {
      out += c;
    }
  }
}

// The letter group of `text` in `index`; the first when ICU fails.
int32_t bucket_in(const icu::AlphabeticIndex::ImmutableIndex& index, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t b = index.getBucketIndex(text, status);
  return U_FAILURE(status) || b < 0 ? 0 : b;
}

}  // namespace

struct LanguageOrder::Icu {
  icu::Locale locale;
  std::unique_ptr<icu::Collator> collator;
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index;

  // Makes the collator and the index for `loc`; false when ICU fails.
  bool open(const icu::Locale& loc) {
    UErrorCode status = U_ZERO_ERROR;
    if (loc.isBogus()) return false;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(loc, status));
    if (U_FAILURE(status) || !c) return false;
    c->setStrength(icu::Collator::IDENTICAL);
    icu::AlphabeticIndex alphabet(loc, status);
    alphabet.addLabels(icu::Locale::getEnglish(), status);
    if (U_FAILURE(status)) return false;
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> built(alphabet.buildImmutableIndex(status));
    if (U_FAILURE(status) || !built) return false;
    locale = loc;
    collator = std::move(c);
    index = std::move(built);
    return true;
  }

  // The text as UTF-16, each ill-formed piece one U+FFFD.
  icu::UnicodeString to_unicode(std::string_view text) const {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  }
};

// Collation keys of texts, with a collator of its own: one maker serves
// one thread at a time.
class LanguageOrder::CollationKeys {
 public:
  explicit CollationKeys(const icu::Collator& collator) : collator_(collator.clone()), first_levels_(collator.clone()) {
    if (!collator_ || !first_levels_) throw std::bad_alloc();
    first_levels_->setStrength(icu::Collator::TERTIARY);
  }

  // Takes `text` as the text of the calls that follow, as UTF-16 (each
  // ill-formed piece one U+FFFD, as UnicodeString::fromUTF8 makes it).
  void set_text(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    utf16_.resize(text.size() + 1);
    u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length_, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  }
  // The letter group of the text set, in `index`.
  int32_t bucket(const icu::AlphabeticIndex::ImmutableIndex& index) const {
    // A read-only alias of the text: nothing is copied.
    return bucket_in(index, icu::UnicodeString(false, utf16_.data(), length_));
  }
  // Appends the collation key of the text set, without its terminating 0:
  // of every level, or of the first three only (letters, accents, case).
  void append_key(std::string& out, bool every_level = true) {
    const icu::Collator& collator = every_level ? *collator_ : *first_levels_;
    if (key_.size() < 64) key_.resize(64);
    int32_t size = collator.getSortKey(utf16_.data(), length_, key_.data(), static_cast<int32_t>(key_.size()));
    if (size > static_cast<int32_t>(key_.size())) {
      key_.resize(static_cast<size_t>(size));
      size = collator.getSortKey(utf16_.data(), length_, key_.data(), size);
    }
    if (size <= 0) throw std::bad_alloc();
    out.append(reinterpret_cast<const char*>(key_.data()), static_cast<size_t>(size - 1));
  }

 private:
  std::unique_ptr<icu::Collator> collator_;
  std::unique_ptr<icu::Collator> first_levels_;
  // Work space: the text set, as UTF-16, and its key.
  std::vector<UChar> utf16_;
  int32_t length_ = 0;
  std::vector<uint8_t> key_;
};

OrderKeyWriter::OrderKeyWriter(const LanguageOrder& order)
    : order_(order), collation_(std::make_unique<LanguageOrder::CollationKeys>(*order.icu_->collator)) {}

OrderKeyWriter::~OrderKeyWriter() = default;

void OrderKeyWriter::append(std::string& out, std::string_view text, bool letter_ordering) {
  if (write(out, text, letter_ordering, true)) {
    // Then the bytes, for texts that collate equal.
    append_escaped(out, text);
    out += '\0';
  }
}

void OrderKeyWriter::append_first_levels(std::string& out, std::string_view text, bool letter_ordering) {
  write(out, text, letter_ordering, false);
}

bool OrderKeyWriter::write(std::string& out, std::string_view text, bool letter_ordering, bool every_level) {
  KeyClass c = language_class_of(text);
  out += static_cast<char>(c);
  switch (c) {
    case KeyClass::kEmpty:
      return false;
    case KeyClass::kNumber: {
      // By value: the count of significant digits, then the digits.
      std::string_view digits = significant_digits(text);
      out += static_cast<char>((digits.size() >> 8) & 0xff);
      out += static_cast<char>(digits.size() & 0xff);
      out += digits;
      return false;
    }
    case KeyClass::kLetter: {
      collation_->set_text(text);
      int32_t bucket = collation_->bucket(*order_.icu_->index);
      out += static_cast<char>((bucket >> 8) & 0xff);
      out += static_cast<char>(bucket & 0xff);
      if (letter_ordering) {
        collation_->set_text(without_blanks(text));
        collation_->append_key(out);
        out += '\0';
        collation_->set_text(text);
      }
      break;
    }
    default:
      collation_->set_text(text);
      break;
  }
  // The collation key, which holds no 0.
  collation_->append_key(out, every_level);
  out += '\0';
  return true;
}

KeyGroup OrderKeyWriter::group_of_key(std::string_view order_key) {
  KeyGroup group;
  group.key_class = static_cast<KeyClass>(order_key[0]);
  // A letter text's class is followed by its bucket, as two bytes.
  if (group.key_class == KeyClass::kLetter)
    group.bucket = static_cast<unsigned char>(order_key[1]) << 8 | static_cast<unsigned char>(order_key[2]);
  return group;
}

LanguageOrder::LanguageOrder(std::string_view id) : icu_(std::make_unique<Icu>()) {
  // A locale without data of its own falls back to its language, else to
  // root: never to the locale ICU would take from the environment as its
  // default (LC_MESSAGES, LANG ...), which the letter groups would follow.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getRoot(), status);
  bool opened = false;
  if (!names_root_locale(id)) opened = icu_->open(icu::Locale(std::string(id).c_str()));
  // The root locale when asked for, and when ICU cannot serve the locale.
  if (!opened && !icu_->open(icu::Locale::getRoot())) throw std::bad_alloc();
  locale_name_ = icu_->locale.getName();
  int32_t count = icu_->index->getBucketCount();
  for (int32_t b = 0; b < count; ++b) {
    const icu::AlphabeticIndex::Bucket* bucket = icu_->index->getBucket(b);
    icu::UnicodeString label = bucket->getLabel();
    std::string text;
    label.toUTF8String(text);
    labels_.push_back(std::move(text));
    std::string lower;
    label.toLower(icu_->locale).toUTF8String(lower);
    lower_labels_.push_back(std::move(lower));
  }
}

LanguageOrder::~LanguageOrder() = default;

std::string LanguageOrder::valid_locale() const {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale valid = icu_->collator->getLocale(ULOC_VALID_LOCALE, status);
  std::string name = U_SUCCESS(status) ? valid.getName() : "";
  return name.empty() ? "root" : name;
}

int LanguageOrder::collate(std::string_view x, std::string_view y) const {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = icu_->collator->compareUTF8(icu::StringPiece(x.data(), static_cast<int32_t>(x.size())),
                                                   icu::StringPiece(y.data(), static_cast<int32_t>(y.size())), status);
  if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  return compare_bytes(x, y);
}

int LanguageOrder::compare_keys(std::string_view x, std::string_view y, bool letter_ordering) const {
  KeyClass cx = language_class_of(x);
  KeyClass cy = language_class_of(y);
  if (cx != cy) return cx < cy ? -1 : 1;
  if (cx == KeyClass::kEmpty || x == y) return 0;
  if (cx == KeyClass::kNumber) return compare_numbers(x, y);
  if (cx == KeyClass::kLetter) {
    int32_t bx = bucket_of(x);
    int32_t by = bucket_of(y);
    if (bx != by) return bx < by ? -1 : 1;
    if (letter_ordering) {
      // The collation alone of the texts without their blanks.
      std::string sx = without_blanks(x);
      std::string sy = without_blanks(y);
      UErrorCode status = U_ZERO_ERROR;
      UCollationResult r = icu_->collator->compareUTF8(icu::StringPiece(sx), icu::StringPiece(sy), status);
      if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
  }
  return collate(x, y);
}

int32_t LanguageOrder::bucket_of(std::string_view text) const {
  return bucket_in(*icu_->index, icu_->to_unicode(text));
}

const std::string& LanguageOrder::bucket_label(int32_t bucket, bool lower) const {
  const std::vector<std::string>& labels = lower ? lower_labels_ : labels_;
  return labels[static_cast<size_t>(bucket)];
}

}  // namespace idxsort
