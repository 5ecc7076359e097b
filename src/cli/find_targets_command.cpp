// korvanel-cli find-targets: Model > Find Targets on a project file, then save. Every photograph
// is searched for the coded targets of one dictionary, side by side on the cores; each marker
// found becomes a mark numbered by its id, one line per photograph says what was found.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/number_text.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "model/korvanel_doc.h"
#include "model/target_marks.h"
#include "solver/worker_pool.h"

namespace korvanel::cli {
namespace {

struct TargetChoices {
  TargetSearch search;
  TargetNumbering numbering;
};

bool BadValue(const std::string& option, std::string_view value, const char* wanted) {
  std::fprintf(stderr, "korvanel-cli: %s takes %s, not '%s'\n", option.c_str(), wanted,
               std::string(value).c_str());
  return false;
}

// Takes the search options out of args; false (after saying why) for one without a valid value.
bool TakeChoices(const Arguments& args, Arguments& rest, TargetChoices& choices) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--dictionary" && a != "--first-point" && a != "--mark" && a != "--min-size") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanel-cli: %s needs a value\n", a.c_str());
      return false;
    }
    const std::string_view value = args[++i];
    if (a == "--dictionary") {
      const std::optional<TargetDictionary> dictionary = FindTargetDictionary(value);
      if (!dictionary) {
        std::string names;
        for (const std::string& name : TargetDictionaryNames()) names += " " + name;
        std::fprintf(stderr, "korvanel-cli: no dictionary '%s'; there are%s\n",
                     std::string(value).c_str(), names.c_str());
        return false;
      }
      choices.search.dictionary = *dictionary;
    } else if (a == "--first-point") {
      int first = 0;
      if (!ParseWholeCount(value, first) || first < 1 || first > MAX_POINT_NUMBER)
        return BadValue(a, value, "a point number from 1 to 5000");
      choices.numbering.firstPoint = first;
    } else if (a == "--mark") {
      if (value == "centre" || value == "center") {
        choices.numbering.kind = TargetMarkKind::kCentre;
      } else if (value == "corners") {
        choices.numbering.kind = TargetMarkKind::kCorners;
      } else {
        return BadValue(a, value, "centre or corners");
      }
    } else {
      double pixels = 0.0;
      if (!ParseWholeNumber(value, pixels) || pixels < 4.0 || pixels > 100000.0)
        return BadValue(a, value, "a side in pixels from 4 up");
      choices.search.minSidePx = pixels;
    }
  }
  return true;
}

std::string NumberList(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

// "photograph I: N targets (ids ...), R rejected candidates", and on standard error the marks
// that could not be set.
std::string Report(const PhotographTargets& p, const TargetChoices& choices) {
  std::string line =
      "photograph " + std::to_string(p.image) + ": " + std::to_string(p.ids.size()) + " targets";
  if (!p.ids.empty()) line += " (ids " + NumberList(p.ids) + ")";
  line += ", " + std::to_string(p.rejected) + " rejected candidates\n";
  if (!p.handMade.empty()) {
    std::fprintf(stderr,
                 "korvanel-cli: photograph %d: point%s %s marked by hand; the target%s not "
                 "placed there\n",
                 p.image, p.handMade.size() > 1 ? "s" : "", NumberList(p.handMade).c_str(),
                 p.handMade.size() > 1 ? "s were" : " was");
  }
  if (!p.beyondLast.empty()) {
    std::fprintf(stderr,
                 "korvanel-cli: photograph %d: point%s %s would lie beyond point %d; choose a "
                 "lower --first-point%s\n",
                 p.image, p.beyondLast.size() > 1 ? "s" : "", NumberList(p.beyondLast).c_str(),
                 MAX_POINT_NUMBER,
                 choices.numbering.kind == TargetMarkKind::kCorners ? " or --mark centre" : "");
  }
  return line;
}

}  // namespace

int RunFindTargets(const Arguments& args) {
  Arguments rest;
  TargetChoices choices;
  if (!TakeChoices(args, rest, choices)) return kUsageError;
  return RunEditOnProject(
      rest, 1, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        const std::vector<TargetFindings> findings =
            SearchPhotographs(doc, choices.search, CalculationThreads());
        const std::vector<PhotographTargets> placed =
            PlaceTargetMarks(doc, findings, choices.numbering);
        std::string lines;
        for (const PhotographTargets& p : placed) lines += Report(p, choices);
        // The saver has shown why the file could not be written.
        if (!session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]))) return false;
        return WriteStandardOutput(lines);
      });
}

}  // namespace korvanel::cli
