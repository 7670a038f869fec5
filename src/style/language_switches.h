// The rules whose default follows language ordering (`sort_markup`,
// `see_last`, `page_once`): a value accepted from the style file decides,
// otherwise the rule is on exactly when the index is ordered by language.
#pragma once

#include "style/settings.h"

namespace idxsort {

// Whether the index is ordered by language: asked for on the command line
// (`language_option`, -L) or by a non-empty `sort_locale`.
bool orders_by_language(const StyleSettings& style, bool language_option);

// Settles `on` of every language switch of `style`: a given value turns the
// rule on when positive and off otherwise; without one the rule is on
// exactly when `by_language`. Called once, after the style file (if any)
// has been read and before anything reads the switches.
void resolve_language_switches(StyleSettings& style, bool by_language);

}  // namespace idxsort
