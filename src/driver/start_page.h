// The start page of the index: the page given with -p, or the page after
// the last one the typesetter's log reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/command_line.h"

namespace idxsort {

// The digits of the last page marker in a log: the last "[" directly
// followed by a digit. Empty when the log holds none.
std::optional<std::string> find_log_page(std::string_view log);

// The page to write for `mode`: the value found in the log plus one, moved
// on to the next odd or even page when asked, without leading zeros; or
// `text` itself when the page was given.
std::string start_page_number(StartPageMode mode, std::string_view text);

}  // namespace idxsort
