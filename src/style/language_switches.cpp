#include "style/language_switches.h"

#include "style/specifiers.h"

namespace idxsort {

bool orders_by_language(const StyleSettings& style, bool language_option) {
  return language_option || !style.sort_locale.empty();
}

void resolve_language_switches(StyleSettings& style, bool by_language) {
  // Every switch is found through the specifier table, so a new one needs
  // nothing here.
  for (const Specifier& spec : style_specifiers()) {
    if (spec.language_switch == nullptr) continue;
    LanguageSwitch& rule = spec.language_switch(style);
    rule.on = rule.given == LanguageSwitch::kNotGiven ? by_language : rule.given > 0;
  }
}

}  // namespace idxsort
