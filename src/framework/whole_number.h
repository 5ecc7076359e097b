// Numbers typed on a command line or read from a CSV file: the whole text must be the number, so
// "12mm" or "1,5" is refused instead of read as 12 or 1. Locale-free, as every file we read.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace korvanel {

// A finite decimal number with an optional sign ("-1.5", "+2", "3e2"); no "inf", "nan" or hex.
inline bool ParseWholeNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  double parsed = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

// Decimal digits only, no sign, within int.
inline bool ParseWholeCount(std::string_view text, int& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

}  // namespace korvanel
