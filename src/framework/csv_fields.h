// The fields of a CSV line as the batch tool's readers take them, and a field shown safely in a
// message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

// The text with control characters written as escapes ("\0", "\x01"): a field may hold
// anything, and a NUL would end the message where it stands.
std::string Escaped(std::string_view text);

// Without blanks (spaces, tabs) at either end.
std::string_view Trimmed(std::string_view text);

// The fields of one line: commas separate them; a field in double quotes may hold commas, and ""
// stands for a quote there; blanks around a field are not part of it. nullopt for a quoted field
// that does not end at its closing quote.
std::optional<std::vector<std::string>> SplitFields(std::string_view line);

}  // namespace korvanel
