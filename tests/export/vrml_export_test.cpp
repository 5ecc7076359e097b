#include "export/vrml_export.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "external_readers.h"
#include "framework/out_of_memory.h"
#include "support/comma_locale.h"
#include "support/file_size_limit.h"

namespace korvanel::test {
namespace {

// Lines 1 .. 17 of every file.
constexpr const char* kHeader =
    "#VRML V2.0 utf8\r\n\r\n"
    "#File exported from Korvanel modeling software\r\n\r\n"
    "DirectionalLight {\r\nambientIntensity 1\r\n}\r\n\r\n"
    "NavigationInfo {\r\nheadlight FALSE\r\n}\r\n\r\n"
    "Viewpoint {\r\nposition 0 0 0\r\nfieldOfView 0.60\r\ndescription \"start\"\r\n}\r\n";

// The face of the unit square at z = 5, with its texture line.
std::string SquareFace(const std::string& textureLine) {
  // The depth changes sign on the way out: z = 5 in the model appears as -5.000000, while x and y
  // stay. With an empty textureLine the line break before the closing brace remains, which leaves
  // one blank line in the appearance.
  return "\r\n\r\nShape {\r\n"
         "appearance Appearance {\r\n"
         " material Material { ambientIntensity 1}\r\n" +
         textureLine +
         "\r\n}\r\n"
         "geometry IndexedFaceSet {\r\n"
         "ccw FALSE\r\n"
         "solid FALSE\r\n"
         "coord Coordinate {\r\n"
         " point [0.000000 0.000000 -5.000000,\r\n"
         "1.000000 0.000000 -5.000000,\r\n"
         "1.000000 1.000000 -5.000000,\r\n"
         "0.000000 1.000000 -5.000000\r\n"
         "]\r\n"
         "}\r\n"
         "coordIndex [0,\r\n"
         "1,\r\n"
         "2,\r\n"
         "3\r\n"
         ",-1]\r\n"
         "texCoord TextureCoordinate {\r\n"
         "point [0.000000 0.000000,1.000000 0.000000,1.000000 1.000000,0.000000 1.000000]\r\n"
         "}\r\n"
         "}\r\n"
         "}\r\n";
}

// The name goes in unchanged, so a name containing quotes would have to be passed already escaped.
std::string TextureLine(const std::string& name) {
  return "texture ImageTexture { url \"" + name + "\" }";
}

class VrmlExportTest : public ExportTest {
 protected:
  // Exports to house.wrl and returns the file's bytes.
  std::string Export(ExportStatus expected = ExportStatus::kDone) {
    // A status mismatch is recorded without ending the test, and the file is read either way.
    // Where no file was created the result is an empty string, which the failure tests rely on.
    EXPECT_EQ(ExportVrmlToPath(doc, path), expected);
    return ReadFile(path);
  }

  void ExpectReadersAccept(int faces, int lines, int texturesOnDisk) {
    ExpectVrmlReadersAccept(path, dir, faces, lines, texturesOnDisk);
  }

  // Built from the base class's dir, which is constructed first. A test may assign another path
  // before it calls Export.
  std::string path = dir.File("house.wrl");
};

TEST_F(VrmlExportTest, WorkedExampleByteForByte) {
  AddSquare(AddPhotographOfRedSquare(), 1, 5);
  // The texture name is the world's name without its extension, then a four-digit number starting
  // at 0000.
  EXPECT_EQ(Export(), kHeader + SquareFace(TextureLine("house0000.jpg")));
  EXPECT_TRUE(services.prompts.messages().empty());
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.wrl", "house0000.jpg"}));
  ExpectReadersAccept(1, 0, 1);
}

// A locale-dependent format would write 1,000000 for 1.000000, and VRML treats the comma as a
// separator, so one coordinate would read as two numbers.
TEST_F(VrmlExportTest, NumbersAreWrittenWithDotsUnderACommaLocale) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.vrmlExportTexture = 0;
  const CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale can be had here";
  EXPECT_EQ(Export(), kHeader + SquareFace(""));
  ExpectReadersAccept(1, 0, 0);
}

TEST_F(VrmlExportTest, TextureIsTheRectifiedSquareAtTheConfiguredSize) {
  AddSquare(AddPhotographOfRedSquare(), 1, 5);
  // Sizes go to the nearest multiple of eight with halves rounded up: 100 / 8 = 12.5 gives 13 * 8
  // = 104, and 300 / 8 = 37.5 gives 38 * 8 = 304.
  doc.settings.textureWidth = 100;
  doc.settings.textureHeight = 300;
  Export();
  RasterImage texture(1, 1);
  ASSERT_TRUE(texture.LoadFromPath(dir.File("house0000.jpg")));
  EXPECT_EQ(texture.width(), 104);
  EXPECT_EQ(texture.height(), 304);
  // Every texel lies inside the square's picture: red throughout, up to JPEG noise.
  double blue = 0, red = 0;
  // Averaging over the texture lets single texels stray through JPEG noise, while an unfilled
  // black area of more than about one percent would pull the red mean below 198.
  for (int y = 0; y < texture.height(); ++y) {
    for (int x = 0; x < texture.width(); ++x) {
      blue += texture.PixelAt(x, y)[0];
      red += texture.PixelAt(x, y)[2];
    }
  }
  const double texels = texture.width() * texture.height();
  EXPECT_NEAR(red / texels, 200, 2);
  EXPECT_NEAR(blue / texels, 0, 2);
  ExpectReadersAccept(1, 0, 1);
}

// A 2 x 1 rectangle and a trapezoid whose corners lie in four differently coloured quarters of the
// photograph: each texture coordinate written for a corner must find that corner's colour in the
// texture, so a texture turned, mirrored or stretched onto the wrong corners shows.
TEST_F(VrmlExportTest, EachCornersTextureCoordinateFindsItsOwnColour) {
  // Quarters about (320, 240): red top left, green top right, blue bottom left, yellow bottom
  // right (blue, green, red bytes).
  const std::uint8_t colours[4][3] = {{0, 0, 220}, {0, 220, 0}, {220, 0, 0}, {0, 220, 220}};
  const int image = AddPhotograph(FilledRaster(640, 480, [&colours](int x, int y, std::uint8_t* p) {
    const std::uint8_t* c = colours[(y >= 240 ? 2 : 0) + (x >= 320 ? 1 : 0)];
    std::copy(c, c + 3, p);
  }));
  doc.cameras[image - 1] = CameraAtOrigin(640, 480, 400);
  doc.settings.textureWidth = 128;
  doc.settings.textureHeight = 64;
  struct Shape {
    const char* name;
    double top;  // half the width of the upper edge; the lower one is 1
  };
  for (const Shape& shape : {Shape{"2 x 1 rectangle", 1.0}, Shape{"trapezoid", 0.5}}) {
    SCOPED_TRACE(shape.name);
    // At z = 5, (X, Y) appears at (320 + 80 X, 240 - 80 Y).
    SetWorld(1, -1, -0.5, 5);
    SetWorld(2, 1, -0.5, 5);
    SetWorld(3, shape.top, 0.5, 5);
    SetWorld(4, -shape.top, 0.5, 5);
    doc.polygonCount = 0;
    doc.AddPolygon(image, {1, 2, 3, 4});
    const std::string text = Export();
    const std::size_t at = text.find("TextureCoordinate {\r\npoint [");
    ASSERT_NE(at, std::string::npos);
    std::istringstream list(text.substr(at + 29, text.find(']', at) - at - 29));
    list.imbue(std::locale::classic());
    RasterImage texture(1, 1);
    ASSERT_TRUE(texture.LoadFromPath(dir.File("house0000.jpg")));
    const int expected[4] = {2, 3, 1, 0};  // bottom left, bottom right, top right, top left
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      double s = 0, t = 0;
      char comma = 0;
      ASSERT_TRUE(list >> s >> t);
      if (k < 3) list >> comma;
      // A little inside the corner; t counts from the texture's bottom row, as VRML has it.
      const double u = 0.5 + 0.8 * (s - 0.5), v = 0.5 + 0.8 * (t - 0.5);
      const std::uint8_t* texel =
          texture.PixelAt(static_cast<int>(u * (texture.width() - 1) + 0.5),
                          static_cast<int>((1.0 - v) * (texture.height() - 1) + 0.5));
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(texel[channel], colours[expected[k]][channel], 40) << channel;
    }
  }
}

TEST_F(VrmlExportTest, LineSetExampleByteForByte) {
  SetWorld(1, 1, 2, 3);
  SetWorld(2, 4, 5, 6);
  doc.AddLine(1, 2);
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportPolygons = 0;
  const std::string lineSet =
      "\r\n\r\nShape {\r\n"
      "geometry IndexedLineSet {\r\n"
      "coord Coordinate {\r\n"
      " point [1.000000 2.000000 -3.000000,\r\n"
      "4.000000 5.000000 -6.000000\r\n"
      "]\r\n"
      "}\r\n"
      "coordIndex [0,1,-1]\r\n"
      "}\r\n"
      "}\r\n";
  EXPECT_EQ(Export(), kHeader + lineSet);
  ExpectReadersAccept(0, 1, 0);
}

TEST_F(VrmlExportTest, LineSetIndexesOnlySolvedPointsInAscendingOrder) {
  SetWorld(1, 1, 0, 0);
  SetWorld(3, 3, 0, 0);
  SetWorld(4, 4, 0, 0);
  doc.highestPointNumber = 5;  // points 2 and 5 unsolved
  doc.AddLine(1, 3);
  doc.AddLine(2, 3);
  doc.AddLine(4, 1);
  doc.AddLine(3, 4);
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportPolygons = 0;
  const std::string text = Export();
  // A depth of 0 appears as -0.000000 because the sign is flipped before formatting.
  EXPECT_NE(text.find(" point [1.000000 0.000000 -0.000000,\r\n3.000000 0.000000 -0.000000,\r\n"
                      "4.000000 0.000000 -0.000000\r\n]\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("coordIndex [0,1,-1,\r\n2,0,-1,\r\n1,2,-1]\r\n"), std::string::npos);
  ExpectReadersAccept(0, 3, 0);
}

// An empty line set would be a world with nothing in it.
TEST_F(VrmlExportTest, ALineWithoutSolvedPointsIsNothingToExport) {
  doc.highestPointNumber = 3;
  doc.AddLine(1, 2);
  // A model, but not of the line's points.
  doc.cameras[0].alpha = doc.cameras[0].beta = doc.cameras[0].gamma = 0.0;
  doc.settings.vrmlExportLines = 1;
  EXPECT_EQ(Export(ExportStatus::kFailed), "");
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{kNoLinesOrPolygonsToExportMessage});
  EXPECT_TRUE(dir.Names().empty());
}

// The number in a texture's name follows the polygon's place in the document, not the count of
// faces written. Here places 0, 2 and 7 give faces, so 0001 and 0003 to 0006 stay unused.
TEST_F(VrmlExportTest, SkippedPolygonsUseUpTheirTextureNumbers) {
  AddPolygonsOfEverySkippedKind();
  const std::string text = Export();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.wrl", "house0000.jpg", "house0002.jpg",
                                                   "house0007.jpg"}));
  EXPECT_NE(text.find("url \"house0000.jpg\""), std::string::npos);
  EXPECT_NE(text.find("url \"house0002.jpg\""), std::string::npos);
  EXPECT_NE(text.find("url \"house0007.jpg\""), std::string::npos);
  // A coordinate that was never solved would show up as nan in the text.
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_TRUE(services.prompts.messages().empty());
  ExpectReadersAccept(3, 0, 3);
}

TEST_F(VrmlExportTest, TriangleRepeatsItsLastCornerAndLinesJoinTheFaces) {
  const int image = AddSolvedPhotograph();
  SetWorld(1, 0, 0, 5);
  SetWorld(2, 1, 0, 5);
  SetWorld(3, 0, 1, 5.5);
  doc.AddPolygon(image, {1, 2, 3, 3});
  // The square takes points 4 to 7, so the triangle's points 1 to 3 keep positions 0 to 2 in the
  // line set.
  AddSquare(image, 4, 6);
  doc.AddLine(1, 2);
  doc.AddLine(2, 3);
  doc.AddLine(3, 1);
  doc.settings.vrmlExportLines = 1;
  doc.settings.textureWidth = doc.settings.textureHeight = 64;
  const std::string text = Export();
  EXPECT_NE(text.find(" point [0.000000 0.000000 -5.000000,\r\n1.000000 0.000000 -5.000000,\r\n"
                      "0.000000 1.000000 -5.500000,\r\n0.000000 1.000000 -5.500000\r\n]"),
            std::string::npos);
  // Every solved point is listed, corners of faces included.
  EXPECT_NE(text.find("coordIndex [0,1,-1,\r\n1,2,-1,\r\n2,0,-1]"), std::string::npos);
  ExpectReadersAccept(2, 3, 2);
}

TEST_F(VrmlExportTest, WithoutTexturesTheAppearanceKeepsAnEmptyLineAndNoJpegIsWritten) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.vrmlExportTexture = 0;
  EXPECT_EQ(Export(), kHeader + SquareFace(""));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"house.wrl"});
  ExpectReadersAccept(1, 0, 0);
}

// Inside the url string each quote becomes \", while the file on disk keeps the plain quote. Only
// the last extension is removed, so v1.wrl turns into v1 followed by 0000.jpg.
TEST_F(VrmlExportTest, TextureNamesEscapeQuotesForTheVrmlString) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.settings.textureWidth = doc.settings.textureHeight = 8;
  path = dir.File("my \"house\".v1.wrl");
  const std::string text = Export();
  EXPECT_NE(text.find("url \"my \\\"house\\\".v10000.jpg\""), std::string::npos);
  EXPECT_TRUE(Exists(dir.File("my \"house\".v10000.jpg")));
  ExpectReadersAccept(1, 0, HaveCoinReader() ? 1 : 0);
}

// The texture raster is made before anything is written, also when no face would need it.
TEST_F(VrmlExportTest, ATextureSizeTheRasterCannotHaveFailsAlsoWithoutFaces) {
  AddSquare(AddSolvedPhotograph(), 1, 5);
  doc.AddLine(1, 2);
  doc.settings.textureWidth = 3.9;
  doc.settings.vrmlExportLines = 1;
  doc.settings.vrmlExportPolygons = 0;
  EXPECT_EQ(Export(ExportStatus::kFailed), "");
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{kOutOfMemoryMessage});
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(VrmlExportTest, TexturesThatCannotBeWrittenAreListedOnceAndTheWorldIsStillWritten) {
  const int image = AddSolvedPhotograph();
  AddSquare(image, 1, 5);
  AddSquare(image, 5, 6);
  AddSquare(image, 9, 7);
  doc.settings.textureWidth = doc.settings.textureHeight = 16;
  // A folder where a texture file should go cannot be replaced by it.
  std::filesystem::create_directory(dir.File("house0000.jpg"));
  std::filesystem::create_directory(dir.File("house0002.jpg"));
  // The status is kFailed although the world file is complete: its faces still name the missing
  // textures, and the texture between the two failures is written.
  const std::string text = Export(ExportStatus::kFailed);
  EXPECT_EQ(services.prompts.MessageTexts(),
            std::vector<std::string>{"These texture files could not be written:\n" +
                                     dir.File("house0000.jpg") + "\n" + dir.File("house0002.jpg")});
  EXPECT_NE(text.find("url \"house0000.jpg\""), std::string::npos);
  EXPECT_NE(text.find("url \"house0002.jpg\""), std::string::npos);
  EXPECT_TRUE(Exists(dir.File("house0001.jpg")));
  ExpectReadersAccept(3, 0, 1);
}

TEST_F(VrmlExportTest, FailedWriteRemovesTheTexturesItCreatedButNoOlderFile) {
  const int image = AddSolvedPhotograph();
  for (int n = 0; n < 200; ++n) AddSquare(image, 1 + 4 * n, 5 + n);
  doc.settings.textureWidth = doc.settings.textureHeight = 8;  // each JPEG well under the limit
  std::ofstream(path, std::ios::binary) << "previous";
  // The export's 200 polygons use numbers 0000 to 0199. This file therefore sits on a name the
  // export wants, while 0999 lies outside its range.
  std::ofstream(dir.File("house0003.jpg"), std::ios::binary) << "older";
  std::ofstream(dir.File("house0999.jpg"), std::ios::binary) << "older";
  {
    const FileSizeLimit limit(4096);
    EXPECT_EQ(ExportVrmlToPath(doc, path), ExportStatus::kFailed);
  }
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(ReadFile(path), "previous");
  // 0003 existed before the export, so cleaning up must not remove it; its content is not
  // compared. The other textures from this run are gone.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"house.wrl", "house0003.jpg", "house0999.jpg"}));
  EXPECT_EQ(ReadFile(dir.File("house0999.jpg")), "older");
}

// The world and its textures are one set. When the textures cannot be written in full (each is
// larger than the disk allows), neither they nor the world replace anything. (Before, the world
// was written and every old texture it rewrote was gone.)
TEST_F(VrmlExportTest, ATextureWriteThatFailsReplacesNoFileOfTheSet) {
  const int image = AddSolvedPhotograph();
  for (int n = 0; n < 3; ++n) AddSquare(image, 1 + 4 * n, 5 + n);
  doc.settings.textureWidth = doc.settings.textureHeight = 256;
  const std::vector<std::string> textures = {"house0000.jpg", "house0001.jpg", "house0002.jpg"};
  std::ofstream(path, std::ios::binary) << "previous";
  for (const std::string& name : textures) std::ofstream(dir.File(name)) << "older";
  {
    const FileSizeLimit limit(2000);  // the world takes 1.7 kB, each texture more
    EXPECT_EQ(ExportVrmlToPath(doc, path), ExportStatus::kFailed);
  }
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Unable to open file"});
  EXPECT_EQ(ReadFile(path), "previous");
  for (const std::string& name : textures) EXPECT_EQ(ReadFile(dir.File(name)), "older") << name;
  EXPECT_EQ(dir.Names().size(), 4u);  // no temporary left

  services.prompts.ClearRecord();
  EXPECT_NE(Export(), "previous");
  for (const std::string& name : textures) {
    RasterImage texture(1, 1);
    EXPECT_TRUE(texture.LoadFromPath(dir.File(name))) << name;
  }
}

// A writer killed in the middle of the export, here by the file size limit's signal at the write
// that crosses it: in the first texture, or in the world after many textures were written. It
// leaves every previous file whole and only its own temporaries, which the next export removes
// as it replaces the whole set. (Before, kills left empty JPEGs and mixed old and new sets.)
TEST_F(VrmlExportTest, AKilledExportLeavesThePreviousSetWhole) {
  const int image = AddSolvedPhotograph();
  for (int n = 0; n < 200; ++n) AddSquare(image, 1 + 4 * n, 5 + n);
  const std::vector<std::string> older = {"house0000.jpg", "house0001.jpg", "house0150.jpg",
                                          "house0199.jpg"};
  struct Case {
    double side;   // of the textures
    rlim_t limit;  // what one file may grow to
  };
  // The world's text goes out in blocks of 64 KiB, the first one after about 80 textures.
  for (const Case& c : {Case{256, 2000}, Case{8, 16384}}) {
    SCOPED_TRACE(c.limit);
    for (const std::string& name : dir.Names()) std::filesystem::remove(dir.File(name));
    std::ofstream(path, std::ios::binary) << "previous";
    for (const std::string& name : older) std::ofstream(dir.File(name)) << "older";
    doc.settings.textureWidth = doc.settings.textureHeight = c.side;
    const pid_t child = fork();
    if (child == 0) {
      // The signal would leave a core file: not for this one.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      prctl(PR_SET_DUMPABLE, 0);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = c.limit;
      setrlimit(RLIMIT_FSIZE, &limit);
      ExportVrmlToPath(doc, path);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(ReadFile(path), "previous");
    std::vector<std::string> visible, temporaries;
    for (const std::string& name : dir.Names())
      (name[0] == '.' ? temporaries : visible).push_back(name);
    std::vector<std::string> expected = older;
    expected.insert(expected.begin(), "house.wrl");
    EXPECT_EQ(visible, expected);
    EXPECT_FALSE(temporaries.empty());
    for (const std::string& name : older) EXPECT_EQ(ReadFile(dir.File(name)), "older") << name;

    services.prompts.ClearRecord();
    EXPECT_EQ(ExportVrmlToPath(doc, path), ExportStatus::kDone);
    EXPECT_EQ(dir.Names().size(), 201u);  // the world and its textures, no temporary
    RasterImage texture(1, 1);
    EXPECT_TRUE(texture.LoadFromPath(dir.File("house0150.jpg")));
  }
}

}  // namespace
}  // namespace korvanel::test
