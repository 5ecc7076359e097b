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

// Hands each line of text (without its LF; a CR before it is kept) to onLine(number, line),
// numbered from 1; returns the count.
template <class OnLine>
int ForEachLine(std::string_view text, OnLine&& onLine) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    onLine(++number, text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return number;
}

// The whole of a small file named by the user: nullopt, with `why` ("cannot open F: reason",
// "F is a folder, not a KIND file", "F is too large: a KIND file may hold at most N MiB"), when
// it is no regular file or holds more than `mebibytes`.
std::optional<std::string> ReadSmallFile(const std::string& path, int mebibytes, const char* kind,
                                         std::string& why);

}  // namespace korvanel
