// korvanel-cli export-dxf, export-vrml and export-textures: the File > Export commands on a
// project file, with the paths given instead of chosen in a dialog. Messages go to standard
// error as the application would show them; any file that could not be written fails the command.
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_session.h"
#include "cli/commands.h"
#include "export/dxf_export.h"
#include "export/selected_textures.h"
#include "export/vrml_export.h"
#include "model/korvanel_doc.h"
#include "model/project_settings.h"

namespace korvanel::cli {
namespace {

struct ExportArguments {
  std::vector<std::string> paths;  // the project, then the output
  std::vector<std::pair<std::string, std::string>> settings;
  std::optional<std::vector<int>> polygons;
};

// "N[,N...]" of positive numbers; nullopt for anything else.
std::optional<std::vector<int>> ParsePolygonList(const std::string& text) {
  std::vector<int> numbers;
  const char* at = text.data();
  const char* end = text.data() + text.size();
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

// Positional paths and the options; nullopt for a usage error (explained on standard error).
std::optional<ExportArguments> Parse(const Arguments& args, bool takesPolygons) {
  ExportArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--set" || (takesPolygons && arg == "--polygons")) {
      if (i + 1 == args.size()) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        return std::nullopt;
      }
      const std::string& value = args[++i];
      if (arg == "--polygons") {
        parsed.polygons = ParsePolygonList(value);
        if (!parsed.polygons) {
          std::fprintf(stderr, "--polygons takes polygon numbers such as 1,4,7: %s\n",
                       value.c_str());
          return std::nullopt;
        }
        continue;
      }
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) {
        std::fprintf(stderr, "--set takes NAME=VALUE: %s\n", value.c_str());
        return std::nullopt;
      }
      parsed.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return std::nullopt;
    } else {
      parsed.paths.push_back(arg);
    }
  }
  if (parsed.paths.size() != 2 || (takesPolygons && !parsed.polygons)) return std::nullopt;
  // Settings are checked before anything is opened, so a typing error costs no loading time.
  ProjectSettings check;
  for (const auto& [name, value] : parsed.settings) {
    if (!SetSettingByName(check, name, value)) {
      std::fprintf(stderr, "unknown setting or bad value: %s=%s\n", name.c_str(), value.c_str());
      return std::nullopt;
    }
  }
  return parsed;
}

// Opens the project, applies the settings and runs the export on it.
template <class Export>
int RunExport(const Arguments& args, bool takesPolygons, Export&& run) {
  const std::optional<ExportArguments> parsed = Parse(args, takesPolygons);
  if (!parsed) return kUsageError;
  BatchSession session;
  // The loader has shown why the project could not be opened.
  std::unique_ptr<CKorvanelDoc> doc = session.projects.OpenProject(parsed->paths[0]);
  if (!doc) return kFailure;
  for (const auto& [name, value] : parsed->settings) SetSettingByName(doc->settings, name, value);
  const int status = run(*doc, *parsed) ? kSuccess : kFailure;
  session.projects.CloseProject(std::move(doc));
  return status;
}

}  // namespace

int RunExportDxf(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ExportArguments& parsed) {
    return ExportDxfToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

int RunExportVrml(const Arguments& args) {
  return RunExport(args, false, [](const CKorvanelDoc& doc, const ExportArguments& parsed) {
    return ExportVrmlToPath(doc, parsed.paths[1]) == ExportStatus::kDone;
  });
}

int RunExportTextures(const Arguments& args) {
  return RunExport(args, true, [](const CKorvanelDoc& doc, const ExportArguments& parsed) {
    // A number the project does not have is most likely a typing error: say so rather than
    // export nothing for it.
    bool known = true;
    for (int n : *parsed.polygons) {
      if (n > doc.GetPolygonCount()) {
        std::fprintf(stderr, "The project has no polygon %d\n", n);
        known = false;
      }
    }
    return known && ExportSelectedTexturesToPath(doc, *parsed.polygons, parsed.paths[1]) ==
                        ExportStatus::kDone;
  });
}

}  // namespace korvanel::cli
