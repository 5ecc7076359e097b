// korvanel-cli new: File > New with the photographs of the command line. They enter through the
// Add Images path, with its size rule, its messages and what it reads from the files, and the
// project is saved only when every one of them was added. An existing project is never replaced.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/batch_session.h"
#include "cli/commands.h"
#include "cli/number_text.h"
#include "cli/project_command.h"
#include "framework/file_identity.h"
#include "framework/file_open.h"
#include "framework/project_lock.h"
#include "framework/write_failure.h"
#include "model/korvanel_doc.h"

namespace korvanel::cli {
namespace {

// The console's prompts, with the Add Images dialog answered by the command line's photographs.
class ChosenPhotographs : public ConsolePrompts {
 public:
  explicit ChosenPhotographs(std::vector<std::string> files) : files_(std::move(files)) {}
  std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest&) override {
    return files_;
  }

 private:
  std::vector<std::string> files_;
};

struct NewArguments {
  std::string project;
  std::vector<std::string> photographs;
  std::optional<double> focalMm;
};

// nullopt for a usage error, explained on standard error.
std::optional<NewArguments> Parse(const Arguments& args) {
  NewArguments parsed;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--focal-mm") {
      if (i + 1 == args.size()) {
        std::fputs("korvanel-cli: --focal-mm needs a value\n", stderr);
        return std::nullopt;
      }
      const std::string& value = args[++i];
      double mm = 0.0;
      // The range of the Focal Length command.
      if (!ParseWholeNumber(value, mm) || mm < CKorvanelDoc::kMinimumFocalLengthMm ||
          mm > CKorvanelDoc::kMaximumFocalLengthMm) {
        std::fprintf(stderr, "korvanel-cli: --focal-mm takes 10 to 500 (mm), not '%s'\n",
                     value.c_str());
        return std::nullopt;
      }
      parsed.focalMm = mm;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return std::nullopt;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() < 2) return std::nullopt;
  parsed.project = AbsolutePath(paths[0]);
  // Absolute, as the Add Images dialog gives them: the project then opens from any folder.
  for (std::size_t k = 1; k < paths.size(); ++k)
    parsed.photographs.push_back(AbsolutePath(paths[k]));
  return parsed;
}

// Names a photograph that cannot be opened at all before anything is loaded; the Add Images
// message would not say which one it was.
bool AllReadable(const std::vector<std::string>& photographs) {
  bool ok = true;
  for (const std::string& path : photographs) {
    OpenFailure failure;
    std::FILE* file = OpenRegularFileForReading(path, &failure);
    if (file != nullptr) {
      std::fclose(file);
    } else if (failure.Elsewise()) {
      std::fprintf(stderr, "korvanel-cli: %s is %s, not a photograph file\n", path.c_str(),
                   failure.kind);
      ok = false;
    } else {
      std::fprintf(stderr, "korvanel-cli: cannot open %s: %s\n", path.c_str(),
                   failure.Reason().c_str());
      ok = false;
    }
  }
  return ok;
}

bool CreateProject(const NewArguments& parsed, SaveClaim claim) {
  std::error_code error;
  // A dangling link counts too: saving would write where it points.
  if (std::filesystem::exists(std::filesystem::symlink_status(parsed.project, error))) {
    return Refuse(parsed.project + " exists; new makes only projects that do not");
  }
  if (parsed.photographs.size() > static_cast<std::size_t>(MAX_IMAGES)) {
    return Refuse("a project holds at most " + std::to_string(MAX_IMAGES) + " photographs");
  }
  if (!AllReadable(parsed.photographs)) return Refuse("not every photograph can be read");

  BatchSession session;
  ChosenPhotographs prompts(parsed.photographs);
  const Services services{prompts,        session.windows,     session.pump,
                          session.status, session.recentFiles, session.wait,
                          session.later};
  Projects projects(services);
  std::vector<RefusedPhotograph> refused;
  CKorvanelDoc* doc = projects.NewProject(&refused);
  for (const RefusedPhotograph& photograph : refused) {
    std::fprintf(stderr, "korvanel-cli: not added: %s: %s\n", photograph.path.c_str(),
                 photograph.reason.c_str());
  }
  bool ok = false;
  if (!doc) {
    ok = Refuse("no photograph could be added");
  } else if (!refused.empty()) {
    ok = Refuse("not every photograph could be added");
  } else {
    if (parsed.focalMm) {
      // Typed in, as with the Focal Length command: it replaces what EXIF said.
      for (int k = 0; k < doc->imageCount; ++k) {
        doc->focalLengthsMm[k] = *parsed.focalMm;
        doc->focalSources[k] = FocalSource::kNone;
      }
    }
    // The saver has shown why the file could not be written.
    projects.Adopt(*doc, std::move(claim));
    ok = projects.SaveAs(*doc, parsed.project);
  }
  if (doc) projects.CloseProject(*doc);
  return ok;
}

}  // namespace

int RunNew(const Arguments& args) {
  const std::optional<NewArguments> parsed = Parse(args);
  if (!parsed) return kUsageError;
  std::optional<SaveClaim> claim = ClaimSaveTarget(parsed->project);
  if (!claim) return kFailure;
  ClearWriteFailure();
  if (CreateProject(*parsed, std::move(*claim))) return kSuccess;
  ReportWriteFailure();
  return kFailure;
}

}  // namespace korvanel::cli
