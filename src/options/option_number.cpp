#include "options/option_number.h"

#include <charconv>
#include <cmath>

namespace korvanel {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string FormatOptionNumber(double value) {
  // to_chars with a precision prints exactly as printf does in the "C" locale.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  // Next to the largest doubles 15 digits round up past them, and the field would refuse its
  // own text on the next OK; 17 digits always read back.
  if (std::isfinite(value) && !ParseOptionNumber(std::string_view(text, result.ptr - text))) {
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  }
  return std::string(text, result.ptr);
}

std::optional<double> ParseOptionNumber(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace korvanel
