// The command line of a subcommand: positional paths, -o OUT, --polygons N[,N...] and
// --set NAME=VALUE options, each allowed only where the subcommand takes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace korvanel {
class CKorvanelDoc;
}

namespace korvanel::cli {

struct ArgumentRules {
  std::size_t pathCount = 1;
  bool takesOutput = false;    // -o OUT
  bool takesPolygons = false;  // --polygons N[,N...], then required
  bool takesSettings = false;  // --set NAME=VALUE, any number
  bool savesProject = false;   // to -o OUT or in place, under the writer's lock
};

struct ParsedArguments {
  std::vector<std::string> paths;  // the project first
  std::optional<std::string> output;
  std::optional<std::vector<int>> polygons;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> photoFolders;  // --photo-dir DIR, any number, for every subcommand
};

// nullopt for a usage error, explained on standard error. Settings are checked here, before
// anything is opened, so a typing error costs no loading time.
std::optional<ParsedArguments> ParseArguments(const Arguments& args, const ArgumentRules& rules);

// args without every `flag` (an option without a value, such as --csv); whether one was there.
// The value of --set is never read as a flag.
bool TakeFlag(const Arguments& args, const char* flag, Arguments& rest);
// Numbers from 1 up, such as 1,4,7; nullopt for anything else.
std::optional<std::vector<int>> ParseNumberList(const std::string& text);

// The --set values, into the project's settings.
void ApplySettings(CKorvanelDoc& doc, const ParsedArguments& parsed);

}  // namespace korvanel::cli
