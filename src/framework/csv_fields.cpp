/*
 * Reads a small text file whole, cuts single lines into comma-separated fields, and makes control
 * bytes visible in text. SplitFields expects its line already separated from the rest. An
 * unreadable file or line comes back as nullopt, and only ReadSmallFile says why.
 */
#include "framework/csv_fields.h"

#include <unistd.h>

#include <utility>

#include "framework/file_open.h"

namespace korvanel {

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control byte;
    // this way UTF-8 text goes through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      out += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      const char digits[] = "0123456789abcdef";
      out += "\\x";
      // 0x1B splits into 1 and 11, giving \x1b.
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The second search cannot fail, as a character that is not blank was just found.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::vector<std::string>> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      ++at;
      while (true) {
        // The line ended inside an open quote, so the whole line is refused, not just this field.
        if (at >= line.size()) return std::nullopt;
        if (line[at] == '"') {
          // A doubled quote stands for one quote character and does not end the field.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += line[at++];
      }
      const std::size_t comma = line.find(',', at);
      // Only blanks may follow the closing quote; anything else makes the field unreadable.
      if (!Trimmed(line.substr(at, comma == std::string_view::npos ? line.npos : comma - at))
               .empty())
        return std::nullopt;
      at = comma;
    } else {
      const std::size_t comma = line.find(',', at);
      field = Trimmed(line.substr(at, comma == std::string_view::npos ? line.npos : comma - at));
      at = comma;
    }
    fields.push_back(std::move(field));
    // No comma was left, so this was the last field. A trailing comma goes round once more and
    // adds an empty field; an empty line gives one empty field.
    if (at == std::string_view::npos) return fields;
    ++at;
  }
}

std::optional<std::string> ReadSmallFile(const std::string& path, int mebibytes, const char* kind,
                                         std::string& why) {
  OpenFailure failure;
  const int descriptor = OpenRegularFileDescriptor(path, true, &failure);
  if (descriptor < 0) {
    why = failure.Elsewise() ? path + " is " + failure.kind + ", not a " + kind + " file"
                             : "cannot open " + path + ": " + failure.Reason();
    return std::nullopt;
  }
  const std::size_t most = static_cast<std::size_t>(mebibytes) << 20;
  // The extra byte reveals an oversized file: with a limit of 2 MiB, 2097152 bytes pass and
  // 2097153 are refused.
  std::string text = ReadUpTo(descriptor, most + 1);
  close(descriptor);
  if (text.size() > most) {
    why = path + " is too large: a " + kind + " file may hold at most " +
          std::to_string(mebibytes) + " MiB";
    return std::nullopt;
  }
  return text;
}

}  // namespace korvanel
