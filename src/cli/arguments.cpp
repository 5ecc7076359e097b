/*
 * Turns a subcommand's words into paths, options and settings that are checked before they reach a
 * document. ParseArguments walks the words once under the caller's rules, hands polygon lists to
 * ParseNumberList and tries the settings on a scratch object. It refuses flags it does not know,
 * so TakeFlag has to remove those first. ApplySettings comes last and puts the checked settings
 * into the document.
 */
#include "cli/arguments.h"

#include <charconv>
#include <cstdio>

#include "model/korvanel_doc.h"
#include "model/project_settings.h"

namespace korvanel::cli {

std::optional<std::vector<int>> ParseNumberList(const std::string& text) {
  std::vector<int> numbers;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  // Each pass reads one number, and only a comma may follow it. Empty text and a trailing comma,
  // as in "1,4,", leave from_chars nothing to read and are refused, as is a number too large for
  // int.
  while (true) {
    int n = 0;
    const auto [next, error] = std::from_chars(at, end, n);
    if (error != std::errc() || n < 1) return std::nullopt;
    numbers.push_back(n);
    if (next == end) return numbers;
    if (*next != ',') return std::nullopt;
    at = next + 1;
  }
}

std::optional<ParsedArguments> ParseArguments(const Arguments& args, const ArgumentRules& rules) {
  ParsedArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option the rules do not allow gives false here and ends as an unknown option below.
    const bool takesValue = (rules.takesSettings && arg == "--set") ||
                            (rules.takesPolygons && arg == "--polygons") ||
                            (rules.takesOutput && arg == "-o") || arg == "--photo-dir";
    if (takesValue) {
      if (i + 1 == args.size()) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (arg == "-o") {
        parsed.output = value;
      } else if (arg == "--photo-dir") {
        parsed.photoFolders.push_back(value);
      } else if (arg == "--polygons") {
        parsed.polygons = ParseNumberList(value);
        if (!parsed.polygons) {
          std::fprintf(stderr, "--polygons takes polygon numbers such as 1,4,7: %s\n",
                       value.c_str());
          return std::nullopt;
        }
      } else {
        // Split at the first '=', so A=b=c gives the name A and the value b=c.
        const std::size_t equals = value.find('=');
        if (equals == std::string::npos) {
          std::fprintf(stderr, "--set takes NAME=VALUE: %s\n", value.c_str());
          return std::nullopt;
        }
        parsed.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return std::nullopt;
    } else {
      // A lone "-" also counts as a path.
      parsed.paths.push_back(arg);
    }
  }
  if (parsed.paths.size() != rules.pathCount || (rules.takesPolygons && !parsed.polygons))
    return std::nullopt;
  ProjectSettings check;
  for (const auto& [name, value] : parsed.settings) {
    if (!SetSettingByName(check, name, value)) {
      std::fprintf(stderr, "unknown setting or bad value: %s=%s\n", name.c_str(), value.c_str());
      return std::nullopt;
    }
  }
  return parsed;
}

bool TakeFlag(const Arguments& args, const char* flag, Arguments& rest) {
  bool found = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag) {
      found = true;
      continue;
    }
    rest.push_back(args[i]);
    if (args[i] == "--set" && i + 1 < args.size()) rest.push_back(args[++i]);
  }
  return found;
}

void ApplySettings(CKorvanelDoc& doc, const ParsedArguments& parsed) {
  // The results are ignored because ParseArguments has already accepted each pair.
  for (const auto& [name, value] : parsed.settings) SetSettingByName(doc.settings, name, value);
}

}  // namespace korvanel::cli
