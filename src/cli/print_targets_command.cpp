// korvanel-cli print-targets: a PDF sheet of coded targets (export/target_sheet.h) to print and
// photograph, written with Qt's PDF writer.
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/number_text.h"
#include "cli/output.h"
#include "export/target_sheet.h"
#include "views/target_sheet_pdf.h"

namespace korvanel::cli {
namespace {

// The result is false in every case, so that a check can report its reason and fail in one return
// statement; RunPrintTargets calls it for the message alone.
bool Usage(const std::string& why) {
  std::fprintf(stderr, "korvanel-cli: print-targets: %s\n", why.c_str());
  return false;
}

// "A-B" or a single id.
bool ParseIds(std::string_view text, int& first, int& last) {
  // Split at the first dash: "5-9" gives 5 and 9, a lone "7" gives 7 and 7.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseWholeCount(text, first)) return false;
    last = first;
    return true;
  }
  return ParseWholeCount(text.substr(0, dash), first) &&
         ParseWholeCount(text.substr(dash + 1), last);
}

// Options and the output path may come in any order. A repeated option replaces its earlier value,
// while a second path is refused. The three flags record which required options came;
// --first-point has none, as it may be left out and the request then keeps its default.
bool TakeArguments(const Arguments& args, std::string& output, TargetSheetRequest& request) {
  bool ids = false, size = false, dictionary = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // rfind from position 0 can match only at the start, so this tests for the prefix; an argument
    // such as "-o" therefore counts as the output path.
    if (a.rfind("--", 0) != 0) {
      if (!output.empty()) return Usage("one output file only");
      output = a;
      continue;
    }
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    // Stepping over the value here keeps the next turn of the loop from reading it as a path or an
    // option.
    const std::string& value = args[++i];
    if (a == "--dictionary") {
      const std::optional<TargetDictionary> d = FindTargetDictionary(value);
      if (!d) return Usage("no dictionary '" + value + "'");
      request.dictionary = *d;
      dictionary = true;
    } else if (a == "--ids") {
      if (!ParseIds(value, request.firstId, request.lastId))
        return Usage("--ids takes A-B, not '" + value + "'");
      ids = true;
    } else if (a == "--size-mm") {
      if (!ParseWholeNumber(value, request.sizeMm))
        return Usage("--size-mm takes millimetres, not '" + value + "'");
      size = true;
    } else if (a == "--first-point") {
      if (!ParseWholeCount(value, request.firstPoint))
        return Usage("--first-point takes a point number, not '" + value + "'");
    } else {
      return Usage("unknown option " + a);
    }
  }
  if (output.empty() || !ids || !size || !dictionary)
    return Usage("OUT.pdf, --dictionary, --ids and --size-mm are needed");
  return true;
}

}  // namespace

int RunPrintTargets(const Arguments& args) {
  std::string output;
  TargetSheetRequest request;
  if (!TakeArguments(args, output, request)) return kUsageError;
  std::string why;
  // The layout comes before any Qt object is made, so a request that cannot be laid out ends with
  // its reason and no PDF begun.
  const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
  if (!sheet) {
    Usage(why);
    return kUsageError;
  }
  // Qt's painter needs a GUI application; a batch tool has no display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QGuiApplication keeps referring to argc and argv, so they are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "korvanel-cli";
  char* argv[] = {name, nullptr};
  // Qt's own notes (no runtime folder, fonts looked for) are not the command's warnings.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "korvanel-cli: %s\n", message.toLocal8Bit().constData());
  });
  // The message handler is installed first, so that notes made during this start-up are filtered
  // too.
  QGuiApplication application(argc, argv);
  if (!WriteTargetSheetPdf(*sheet, "Korvanel targets " + request.dictionary.name, output)) {
    std::fprintf(stderr, "korvanel-cli: could not write %s\n", output.c_str());
    return kFailure;
  }
  int markers = 0;
  for (const SheetPage& page : sheet->pages) markers += static_cast<int>(page.markers.size());
  std::string summary = "sheet: " + std::to_string(markers) + " markers on " +
                        std::to_string(sheet->pages.size()) + " page" +
                        (sheet->pages.size() > 1 ? "s" : "");
  if (sheet->scaleDistanceMm > 0.0) {
    char distance[32];
    // %g drops trailing zeros: 150.0 is printed as "150".
    std::snprintf(distance, sizeof distance, "%g", sheet->scaleDistanceMm);
    summary += "; scale bar: points " + std::to_string(sheet->scalePointA) + " and " +
               std::to_string(sheet->scalePointB) + ", " + distance + " mm apart";
  }
  // The PDF is complete by now; a lost summary still makes the command fail.
  return WriteStandardOutput(summary + "\n") ? kSuccess : kFailure;
}

}  // namespace korvanel::cli
