/*
 * Pins the default project settings and the rules for changing them by name. SettingNames lists
 * the names that SetSettingByName must accept, so the two have to stay in step. Values arrive as
 * text and are checked against the kind of setting, and a refused call must leave the earlier
 * value in place.
 */
#include "model/project_settings.h"

#include <gtest/gtest.h>

namespace korvanel {
namespace {

TEST(ProjectSettings, DefaultsOfEveryPage) {
  const ProjectSettings s;
  const int switches[] = {
      s.showPoints,        s.showLines,      s.showPolygons,         s.bilinearZoom,
      s.calcFocalLength,   s.sameCamera,     s.adjustToControl,      s.view3dShowPolygons,
      s.textureMapping,    s.view3dBilinear, s.tableShowCoordinates, s.vrmlExportPolygons,
      s.vrmlExportTexture, s.dxfExportLines, s.dxfExportPolygons,    s.proposePoints,
      s.refineClicks};
  for (int on : switches) EXPECT_EQ(on, 1);
  const int offSwitches[] = {s.showAllPolygons,  s.showResidual,
                             s.showPointNumbers, s.showLineLengths,
                             s.automaticResize,  s.calcK1,
                             s.calcK2,           s.view3dShowLines,
                             s.tableShowCameras, s.tableShowPrecision,
                             s.vrmlExportLines};
  for (int off : offSwitches) EXPECT_EQ(off, 0);
  EXPECT_EQ(s.markerSize, 10.0);
  EXPECT_EQ(s.snapDistance, 10.0);
  EXPECT_EQ(s.residualMagnification, 10.0);
  EXPECT_EQ(s.triangulationThreshold, 5.0);
  EXPECT_EQ(s.residualWarning, 5.0);
  EXPECT_EQ(s.incrementAngle, 5.0);
  EXPECT_EQ(s.textureHeight, 512.0);
  EXPECT_EQ(s.textureWidth, 512.0);
  EXPECT_EQ(s.tableDecimals, 0.0);
  // Adding or removing a named setting changes this count, so it has to be updated together with
  // the list.
  EXPECT_EQ(SettingNames().size(), 38u);
}

TEST(ProjectSettings, SetByNameAcceptsEveryFieldAndRefusesBadInput) {
  ProjectSettings s;
  // "0" is valid for switches and for numeric settings alike, so one value can try every name.
  for (const std::string& name : SettingNames())
    EXPECT_TRUE(SetSettingByName(s, name, "0")) << name;
  EXPECT_TRUE(SetSettingByName(s, "calcK1", "1"));
  EXPECT_EQ(s.calcK1, 1);
  EXPECT_TRUE(SetSettingByName(s, "textureWidth", "256.5"));
  EXPECT_EQ(s.textureWidth, 256.5);
  EXPECT_TRUE(SetSettingByName(s, "tableDecimals", "3"));
  EXPECT_EQ(s.tableDecimals, 3.0);

  struct Bad {
    const char* name;
    const char* value;
  };
  // Switches refuse fractions and words; numbers must be finite, not empty and free of trailing
  // text. The unknown name comes with a valid value, so only the name can cause its refusal.
  for (Bad b : {Bad{"calcK1", "1.5"}, Bad{"calcK1", "yes"}, Bad{"textureWidth", "nan"},
                Bad{"textureWidth", "inf"}, Bad{"textureWidth", ""}, Bad{"textureWidth", "12px"},
                Bad{"noSuchSetting", "1"}}) {
    EXPECT_FALSE(SetSettingByName(s, b.name, b.value)) << b.name << "=" << b.value;
  }
  // These are the values set before the refused calls; "12px", for instance, must not leave 12
  // behind.
  EXPECT_EQ(s.calcK1, 1);
  EXPECT_EQ(s.textureWidth, 256.5);
}

}  // namespace
}  // namespace korvanel
