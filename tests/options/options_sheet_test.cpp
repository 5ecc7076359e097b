/*
 * Checks the options sheet against a live project: how settings load into the controls, how number
 * texts are parsed and range checked, and when values are written back. A sheet is built from a
 * project and reads its settings at that moment; edits then stay in the controls until Ok
 * succeeds. Changing the page validates the page being left but stores nothing. The tests read
 * messages back from the headless prompts and use a counting view to see whether the project
 * refreshed its views. Controls are addressed by numeric id, whichever page holds them.
 */
#include "options/options_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <string>
#include <vector>

#include "framework/headless_services.h"
#include "model/doc_fixture.h"
#include "model/korvanel_doc.h"
#include "options/option_number.h"
#include "options/option_pages.h"
#include "views/view3d.h"

namespace korvanel {
namespace {

using test::CountingView;

// Members are destroyed in reverse order of declaration, so the sheet goes before the project it
// was built on, and the project before the services it was given.
class OptionsSheetTest : public ::testing::Test {
 protected:
  OptionsSheetTest() { doc.AddView(&view); }

  // The sheet as the user sees it: shown, so that fields can take the focus.
  COptionsSheet& Open() {
    // A second call destroys the earlier sheet, so a reference returned by a previous Open must
    // not be used afterwards.
    sheet = std::make_unique<COptionsSheet>(doc);
    sheet->show();
    sheet->activateWindow();
    // Showing and activating take effect through events. Without handling them here, the focus
    // checks could run before the window is active.
    QApplication::processEvents();
    return *sheet;
  }

  // Selects the page holding field `id`, types text into it and presses OK.
  bool TypeAndOk(int id, const std::string& text) {
    COptionsSheet& s = Open();
    for (int k = 0; k < s.PageCount(); ++k) {
      // A page answers null for an id it does not hold, which is how the right page is found. The
      // page must be current before OK, since a refused field is expected to take the focus.
      if (s.Page(k).NumberField(id) != nullptr) {
        EXPECT_TRUE(s.SelectPage(k));
      }
    }
    s.NumberField(id)->setText(QString::fromStdString(text));
    return s.Ok();
  }

  HeadlessServices services;
  // Takes the services in its initializer, so it must stay declared after them.
  CKorvanelDoc doc{services.Get()};
  CountingView view;
  std::unique_ptr<COptionsSheet> sheet;
};

TEST_F(OptionsSheetTest, PagesControlsAndLabelsLoadFromTheSettings) {
  // These four values differ from the defaults, so a control that showed a fixed default instead
  // of the setting would fail below.
  doc.settings.showPoints = 0;
  doc.settings.calcK2 = 1;
  doc.settings.textureHeight = 300.0;
  doc.settings.incrementAngle = 2.5;
  COptionsSheet& s = Open();
  EXPECT_EQ(s.windowTitle(), "Korvanel options");
  std::vector<QString> titles;
  // The order of the titles fixes the page indices used throughout: 0 is Edit, 4 is VRML and 5 is
  // DXF.
  for (int k = 0; k < s.PageCount(); ++k) titles.push_back(s.Page(k).title());
  EXPECT_EQ(titles, (std::vector<QString>{"Edit", "Calculation", "3D Viewer", "Table viewer",
                                          "VRML", "DXF"}));
  EXPECT_EQ(s.CurrentPage(), 0);

  // Every switch with its label and its state: the defaults, and the two changed above.
  const struct {
    // The id is what tells switches apart, because labels repeat: "Show lines" belongs to both
    // 1003 and 1018.
    int id;
    const char* label;
    bool checked;
  } checks[] = {{1002, "Show points", false},
                {1003, "Show lines", true},
                {1004, "Show polygons", true},
                {1005, "Show residual", false},
                {1006, "Show point numbers", false},
                {1008, "Automatic resize", false},
                {1035, "Show line lengths", false},
                {1009, "Use bilinear interpolation for zooming", true},
                {1014, "Calculate focal length", true},
                {1015, "Calculate lens distortion parameter K1", false},
                {1016, "Calculate lens distortion parameter K2", true},
                {1017, "Images were taken using the same camera", true},
                {1043, "Adjust the model to its control points", true},
                {1018, "Show lines", false},
                {1019, "Show polygons", true},
                {1032, "Texture mapping", true},
                {1020, "Bilinear interpolation", true},
                {1022, "Show camera parameters", false},
                {1023, "Show coordinates", true},
                {1024, "Show precision", false},
                {1025, "Export lines", false},
                {1026, "Export polygons", true},
                {1027, "Export texture", true},
                {1030, "Export lines", true},
                {1031, "Export polygons", true}};
  for (const auto& c : checks) {
    // The sheet finds a control on any of its pages, also on those not selected yet.
    QCheckBox* box = s.CheckBox(c.id);
    ASSERT_NE(box, nullptr) << c.id;
    EXPECT_EQ(box->text(), c.label) << c.id;
    EXPECT_EQ(box->isChecked(), c.checked) << c.id;
  }
  // Number fields in general format: 10.0 shows as 10.
  const struct {
    int id;
    const char* label;
    const char* text;
  } numbers[] = {{1011, "Marker size", "10"},
                 {1012, "Snap distance", "10"},
                 {1021, "Residual magnification", "10"},
                 {1037, "Triangulation threshold", "5"},
                 {1034, "Give warning when point residu is larger than", "5"},
                 {1013, "Increment angle", "2.5"},
                 {1028, "Texture map height", "300"},
                 {1029, "Texture map width", "512"},
                 {1040, "Decimals in mm (0 = four significant digits)", "0"}};
  for (const auto& n : numbers) {
    QLineEdit* field = s.NumberField(n.id);
    ASSERT_NE(field, nullptr) << n.id;
    EXPECT_EQ(field->text(), n.text) << n.id;
    bool labelled = false;
    // The buddy link is what ties a label to its field in Qt. This loop asks only that some label
    // has the link; the next one looks for the wording.
    for (QLabel* label : s.findChildren<QLabel*>()) labelled |= label->buddy() == field;
    EXPECT_TRUE(labelled) << n.id;
    bool named = false;
    for (QLabel* label : s.findChildren<QLabel*>()) named |= label->text() == n.label;
    EXPECT_TRUE(named) << n.label;
  }
  bool pixels = false;
  for (QLabel* label : s.Page(1).findChildren<QLabel*>()) pixels |= label->text() == "pixels";
  EXPECT_TRUE(pixels);
  // The height field stands above the width field.
  ASSERT_TRUE(s.SelectPage(4));
  // The page has just become current, so its layout must be settled before positions are compared.
  QApplication::processEvents();
  // Both positions are mapped into the page's coordinates, where y grows downwards; the smaller y
  // is therefore the upper field.
  EXPECT_LT(s.NumberField(1028)->mapTo(&s.Page(4), QPoint()).y(),
            s.NumberField(1029)->mapTo(&s.Page(4), QPoint()).y());
}

TEST(OptionNumberTest, FormatsAndParsesAsTheCLocaleDoes) {
  EXPECT_EQ(FormatOptionNumber(10.0), "10");
  EXPECT_EQ(FormatOptionNumber(0.1), "0.1");
  EXPECT_EQ(FormatOptionNumber(-5.0), "-5");
  EXPECT_EQ(FormatOptionNumber(1e-7), "1e-07");
  // General format with 15 significant digits: the 18-digit value is rounded to 1.23456789012346
  // and gets an exponent.
  EXPECT_EQ(FormatOptionNumber(123456789012345678.0), "1.23456789012346e+17");
  // Every finite value shows as a text the field accepts again, also next to the largest.
  for (const double value :
       {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::nextafter(std::numeric_limits<double>::max(), 0.0), 1e308}) {
    // Rounded to 15 digits, the largest double would read 1.79769313486232e+308, which is above
    // the range and would be refused on the way back. The text must stay within range, at the
    // price of a tiny relative error.
    const std::optional<double> back = ParseOptionNumber(FormatOptionNumber(value));
    ASSERT_TRUE(back.has_value()) << value;
    EXPECT_NEAR(*back / value, 1.0, 1e-14) << value;
  }
  // Spaces around the number and a leading plus are accepted, but a comma, trailing letters,
  // hexadecimal and the words for non-finite values are not.
  EXPECT_EQ(ParseOptionNumber(" 12.5 "), 12.5);
  EXPECT_EQ(ParseOptionNumber("+3"), 3.0);
  EXPECT_EQ(ParseOptionNumber("-0.5e1"), -5.0);
  for (const char* text :
       {"", " ", "abc", "12abc", "1,5", "nan", "inf", "-inf", "1e400", "+", "+-1", "0x10"}) {
    EXPECT_EQ(ParseOptionNumber(text), std::nullopt) << text;
  }
}

// Two refusals are told apart: a text that is no finite number gets the plain message, and a
// number outside the field's range gets one naming the limits. The limits themselves are accepted,
// as 0 and 60 show for field 1037.
TEST_F(OptionsSheetTest, NumberFieldsAcceptTheirRangeAndRefuseEverythingElse) {
  const struct {
    int id;
    const char* text;
    bool accepted;
    double stored;        // when accepted
    const char* message;  // when refused
  } cases[] = {
      {1037, "60", true, 60.0, ""},
      {1037, "0", true, 0.0, ""},
      {1037, "60.5", false, 0, "Please enter a number between 0 and 60."},
      {1037, "-1", false, 0, "Please enter a number between 0 and 60."},
      {1034, "50", true, 50.0, ""},
      {1034, "50.5", false, 0, "Please enter a number between 0 and 50."},
      {1040, "6", true, 6.0, ""},
      {1040, "0", true, 0.0, ""},
      {1040, "3", true, 3.0, ""},
      {1040, "6.5", false, 0, "Please enter a number between 0 and 6."},
      {1040, "-1", false, 0, "Please enter a number between 0 and 6."},
      {1013, "-5", true, -5.0, ""},  // turns the other way
      {1013, "181", false, 0, "Please enter a number between -180 and 180."},
      {1028, "2", true, 2.0, ""},
      {1028, "0", false, 0, "Please enter a number between 1 and 16384."},
      {1029, "16385", false, 0, "Please enter a number between 1 and 16384."},
      {1021, "0", false, 0, "Please enter a number between 0.01 and 10000."},
      {1011, "0", false, 0, "Please enter a number between 1 and 100."},
      {1012, "1001", false, 0, "Please enter a number between 0 and 1000."},
      {1011, "nan", false, 0, "Please enter a number."},
      {1011, "inf", false, 0, "Please enter a number."},
      {1011, "ten", false, 0, "Please enter a number."},
      {1011, "", false, 0, "Please enter a number."},
      {1029, "1e400", false, 0, "Please enter a number."},
  };
  // Maps a field id to the setting behind it. Ids without a case fall through to the marker size,
  // so a row with a new id needs a case here as well.
  auto value = [](ProjectSettings& s, int id) -> double& {
    switch (id) {
      case 1037:
        return s.triangulationThreshold;
      case 1034:
        return s.residualWarning;
      case 1013:
        return s.incrementAngle;
      case 1028:
        return s.textureHeight;
      case 1029:
        return s.textureWidth;
      case 1040:
        return s.tableDecimals;
      case 1021:
        return s.residualMagnification;
      case 1012:
        return s.snapDistance;
      default:
        return s.markerSize;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
    // Every row starts from the defaults, so a value stored by an earlier row can neither hide a
    // failure nor make the sheet refuse.
    doc.settings = ProjectSettings{};
    const double before = value(doc.settings, c.id);
    services.prompts.ClearRecord();
    // The view lives through the whole loop, so its count must restart for each row.
    view.updates = 0;
    EXPECT_EQ(TypeAndOk(c.id, c.text), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(value(doc.settings, c.id), c.stored);
      EXPECT_TRUE(services.prompts.MessageTexts().empty());
      // A successful OK refreshes the views exactly once.
      EXPECT_EQ(view.updates, 1);
      EXPECT_FALSE(sheet->isVisible());
      EXPECT_EQ(sheet->result(), QDialog::Accepted);
    } else {
      // A refused OK leaves the setting as it was, refreshes nothing and keeps the sheet open with
      // the focus on the field to correct.
      EXPECT_EQ(value(doc.settings, c.id), before);
      EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_EQ(view.updates, 0);
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), sheet->NumberField(c.id));
    }
  }
}

TEST_F(OptionsSheetTest, AnInvalidPageKeepsTheFocusOnItsFirstBadFieldInExchangeOrder) {
  COptionsSheet& s = Open();
  // 1021 stands below 1012 but is exchanged before it.
  s.NumberField(1012)->setText("x");
  // With both fields bad, the focus and the single message show which one is checked first;
  // checking stops there.
  s.NumberField(1021)->setText("y");
  // A valid edit on the refused page. It must survive both refusals and be stored by the final OK.
  s.CheckBox(1035)->setChecked(true);
  EXPECT_FALSE(s.SelectPage(2));
  EXPECT_EQ(s.CurrentPage(), 0);
  // The tab widget itself must stay on the first tab too, not only the sheet's own idea of the
  // current page.
  EXPECT_EQ(s.findChild<QTabWidget*>()->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), s.NumberField(1021));
  EXPECT_EQ(services.prompts.MessageTexts(), std::vector<std::string>{"Please enter a number."});

  // With the first field corrected, the check gets as far as 1012, which still holds "x".
  s.NumberField(1021)->setText("3");
  EXPECT_FALSE(s.SelectPage(2));
  EXPECT_EQ(QApplication::focusWidget(), s.NumberField(1012));

  s.NumberField(1012)->setText("4");
  EXPECT_TRUE(s.SelectPage(2));
  EXPECT_EQ(s.CurrentPage(), 2);
  // Leaving a valid page stores nothing yet.
  EXPECT_EQ(doc.settings.residualMagnification, 10.0);
  // OK is pressed on page 2, yet it stores what was typed on page 0.
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(doc.settings.residualMagnification, 3.0);
  EXPECT_EQ(doc.settings.snapDistance, 4.0);
  EXPECT_EQ(doc.settings.showLineLengths, 1);
}

TEST_F(OptionsSheetTest, OkStoresEveryPageAndCancelStoresNothing) {
  // Cancel after edits on two pages, one of them left validly.
  COptionsSheet& s = Open();
  s.CheckBox(1002)->setChecked(false);
  s.NumberField(1011)->setText("20");
  // Leaving page 0 validates the 20 typed there, which makes it the case most likely to leak into
  // the settings before OK.
  ASSERT_TRUE(s.SelectPage(1));
  s.CheckBox(1015)->setChecked(true);
  s.reject();
  EXPECT_EQ(doc.settings.showPoints, 1);
  EXPECT_EQ(doc.settings.markerSize, 10.0);
  EXPECT_EQ(doc.settings.calcK1, 0);
  EXPECT_EQ(view.updates, 0);

  // OK without changes stores the same values and still refreshes every view.
  const ProjectSettings defaults;
  // Opening again destroys the cancelled sheet, and the new one loads the untouched settings.
  ASSERT_TRUE(Open().Ok());
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(doc.settings.markerSize, defaults.markerSize);
  // Storing options does not mark the project as modified, neither here nor after real changes
  // below.
  EXPECT_FALSE(doc.IsModified());

  // Edits on several pages, OK pressed on another one.
  COptionsSheet& t = Open();
  t.CheckBox(1009)->setChecked(false);
  t.NumberField(1037)->setText("12");
  ASSERT_TRUE(t.SelectPage(3));
  t.CheckBox(1024)->setChecked(true);
  ASSERT_TRUE(t.SelectPage(4));
  t.NumberField(1029)->setText("256");
  ASSERT_TRUE(t.SelectPage(5));
  t.CheckBox(1030)->setChecked(false);
  ASSERT_TRUE(t.Ok());
  EXPECT_EQ(doc.settings.bilinearZoom, 0);
  EXPECT_EQ(doc.settings.triangulationThreshold, 12.0);
  EXPECT_EQ(doc.settings.tableShowPrecision, 1);
  EXPECT_EQ(doc.settings.textureWidth, 256.0);
  EXPECT_EQ(doc.settings.dxfExportLines, 0);
  // One refresh for each of the two successful OKs; the cancelled sheet added none.
  EXPECT_EQ(view.updates, 2);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(OptionsSheetTest, EachProjectHasItsOwnSettings) {
  HeadlessServices otherServices;
  CKorvanelDoc other{otherServices.Get()};
  COptionsSheet& s = Open();
  s.NumberField(1011)->setText("33");
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(doc.settings.markerSize, 33.0);
  EXPECT_EQ(other.settings.markerSize, 10.0);
  // Never shown: the constructor alone fills the fields from the project it is given.
  COptionsSheet second(other);
  EXPECT_EQ(second.NumberField(1011)->text(), "10");
}

TEST_F(OptionsSheetTest, ShowsWhatTheThreeDViewerKeysToggled) {
  C3DView viewer;
  doc.AddView(&viewer);
  viewer.resize(64, 48);
  // From the defaults, P twice brings the polygons back to on, L once turns the lines on, and T
  // once turns the texture off.
  for (const Qt::Key key : {Qt::Key_P, Qt::Key_L, Qt::Key_T, Qt::Key_P}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Delivers the key directly to the viewer before returning, so the viewer needs no focus.
    QApplication::sendEvent(&viewer, &press);
  }
  // Opened only after the keys, because a sheet reads the settings when it is built.
  COptionsSheet& s = Open();
  EXPECT_TRUE(s.CheckBox(1019)->isChecked());   // P twice
  EXPECT_TRUE(s.CheckBox(1018)->isChecked());   // L once
  EXPECT_FALSE(s.CheckBox(1032)->isChecked());  // T once
  ASSERT_TRUE(s.SelectPage(2));
  s.CheckBox(1019)->setChecked(false);
  ASSERT_TRUE(s.Ok());
  EXPECT_EQ(doc.settings.view3dShowPolygons, 0);
  // The viewer is local to this test while the project lives on in the fixture, so it must be
  // taken off the view list before it goes out of scope.
  doc.RemoveView(&viewer);
}

}  // namespace
}  // namespace korvanel
