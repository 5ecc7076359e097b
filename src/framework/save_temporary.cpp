#include "framework/save_temporary.h"

#include "framework/path_parts.h"
#include "framework/writer_process.h"

namespace korvanel {
namespace {

// ".house.kpf.korvanel-save-": what every save temporary of this project starts with.
std::string Stem(const std::string& path) {
  return "." + std::string(FileNameOf(path)) + ".korvanel-save-";
}

}  // namespace

std::string SaveTemporaryTemplate(const std::string& target) {
  return WriterTemporaryTemplate(std::string(FolderOf(target)), Stem(target));
}

int RemoveStaleSaveTemporaries(const std::string& projectPath) {
  return RemoveOrphanedTemporaries(std::string(FolderOf(projectPath)), Stem(projectPath));
}

}  // namespace korvanel
