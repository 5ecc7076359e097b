// The model exports keep the user waiting while they write: the wait cursor is shown once and is
// over before the command ends, also when the file cannot be written. Selected textures show
// none.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "export/dxf_export.h"
#include "export/obj_export.h"
#include "export/selected_textures.h"
#include "export/vrml_export.h"
#include "export_fixture.h"

namespace korvanel::test {
namespace {

using ExportToPath = std::function<ExportStatus(const CKorvanelDoc&, const std::string&)>;

TEST_F(ExportTest, ModelExportsShowTheWaitCursorWhileTheyWrite) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  const struct {
    const char* name;
    ExportToPath run;
  } exports[] = {
      {"house.dxf", ExportDxfToPath},
      {"house.wrl", ExportVrmlToPath},
      {"house.obj", ExportObjToPath},
  };
  int begun = 0;
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.run(doc, dir.File(e.name)), ExportStatus::kDone);
    EXPECT_EQ(services.wait.begun(), ++begun);
    EXPECT_EQ(services.wait.depth(), 0);
    // A folder that does not exist: the message comes, the cursor is gone all the same.
    services.prompts.ClearRecord();
    EXPECT_EQ(e.run(doc, dir.File("missing/") + e.name), ExportStatus::kFailed);
    EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kUnableToOpenFileMessage});
    EXPECT_EQ(services.wait.begun(), ++begun);
    EXPECT_EQ(services.wait.depth(), 0);
  }
  EXPECT_EQ(ExportSelectedTexturesToPath(doc, {1}, dir.File("t.jpg")), ExportStatus::kDone);
  EXPECT_EQ(services.wait.begun(), begun);
}

}  // namespace
}  // namespace korvanel::test
