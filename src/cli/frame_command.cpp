// korvanel-cli frame: Model > Set > Origin, X-, Y-, Z-axis and Scale on a project file, then save.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/number_text.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "framework/project_text.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// Turns the frame options of the command line into edits of one project and saves the result.
// TakeChoices first moves those options out of the arguments into FrameChoices, so the shared
// project runner sees only what is left. The runner then hands over the document, and Apply checks
// the choices against it and makes the changes. The save comes last, and a refused choice returns
// false before reaching it.
struct FrameChoices {
  std::optional<int> origin, xAxis, yAxis, zAxis, scaleLine;
  double scaleLength = 0.0;
};

// Takes the frame options out of args; false (after saying why) for one without a valid value.
bool TakeChoices(const Arguments& args, Arguments& rest, FrameChoices& choices) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The field this option fills, so four options share one parse. Null means --scale or an
    // argument left for the project runner.
    std::optional<int>* number = a == "--origin"   ? &choices.origin
                                 : a == "--x-axis" ? &choices.xAxis
                                 : a == "--y-axis" ? &choices.yAxis
                                 : a == "--z-axis" ? &choices.zAxis
                                                   : nullptr;
    if (number == nullptr && a != "--scale") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanel-cli: %s needs a value\n", a.c_str());
      return false;
    }
    // The next argument is the value whatever it looks like: in "--origin --x-axis 3" the text
    // --x-axis is taken as the origin's value.
    const std::string_view value = args[++i];
    if (number != nullptr) {
      int n = 0;
      if (!ParseInt(value, n)) {
        std::fprintf(stderr, "korvanel-cli: %s takes a number, not '%s'\n", a.c_str(),
                     std::string(value).c_str());
        return false;
      }
      *number = n;
      continue;
    }
    // --scale LINE=MM
    const std::size_t equals = value.find('=');
    int line = 0;
    double mm = 0.0;
    if (equals == std::string_view::npos || !ParseInt(value.substr(0, equals), line) ||
        !ParseWholeNumber(value.substr(equals + 1), mm)) {
      std::fprintf(stderr, "korvanel-cli: --scale takes LINE=MM, not '%s'\n",
                   std::string(value).c_str());
      return false;
    }
    choices.scaleLine = line;
    choices.scaleLength = mm;
  }
  return true;
}

// The same choices the commands accept: existing lines and points, a length above 0.
bool Apply(CKorvanelDoc& doc, const FrameChoices& c) {
  // An option not given passes; a given one must be 1 .. lineCount. 0 is refused, so an axis
  // cannot be cleared here.
  const auto line = [&](const std::optional<int>& n, const char* what) {
    if (!n || (*n >= 1 && *n <= doc.lineCount)) return true;
    return Refuse(std::string("there is no line ") + std::to_string(*n) + " for the " + what);
  };
  // All ranges are checked before the first change to the document.
  if (!line(c.xAxis, "X axis") || !line(c.yAxis, "Y axis") || !line(c.zAxis, "Z axis") ||
      !line(c.scaleLine, "scale"))
    return false;
  if (c.origin && (*c.origin < 1 || *c.origin > doc.highestPointNumber))
    return Refuse("there is no point " + std::to_string(*c.origin) + " for the origin");
  // Written as a negated comparison so that NaN is refused as well.
  if (c.scaleLine && !(c.scaleLength > 0.0))
    return Refuse("the length of the scale line must be greater than 0 mm");
  if (c.origin) doc.SetOriginPoint(*c.origin);
  // X, then Y, then Z, each under the rule of the Set commands: one line, one axis.
  const std::pair<char, std::optional<int>> axes[] = {
      {'X', c.xAxis}, {'Y', c.yAxis}, {'Z', c.zAxis}};
  for (const auto& [axis, choice] : axes) {
    if (!choice) continue;
    // A refusal here can come after the origin or an earlier axis was set in memory. Returning
    // false keeps the caller from saving, so the project file stays as it was.
    if (const std::string refused = doc.SetAxisLine(axis, *choice); !refused.empty()) {
      doc.prompts().Message(refused);
      std::fputs("korvanel-cli: nothing was saved\n", stderr);
      return false;
    }
  }
  if (c.scaleLine) {
    doc.scaleLine = *c.scaleLine;
    doc.scaleLength = c.scaleLength;
    // The two scale fields are written directly, so the change has to be flagged by hand.
    doc.SetModifiedFlag();
  }
  return true;
}

}  // namespace

int RunFrame(const Arguments& args) {
  Arguments rest;
  FrameChoices choices;
  if (!TakeChoices(args, rest, choices)) return kUsageError;
  return RunEditOnProject(
      rest, 1, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        if (!Apply(doc, choices)) return false;
        // The note is only shown; it does not stop the save.
        if (const std::string note = ControlFrameNote(doc); !note.empty())
          doc.prompts().Message(note);
        return session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]));
      });
}

}  // namespace korvanel::cli
