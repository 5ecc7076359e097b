// Every option value of a project. Settings start at their defaults with each project and are saved
// nowhere. Switches are ints used as booleans: any value other than 0 counts as on.
#pragma once

#include <string>
#include <vector>

namespace korvanel {

struct ProjectSettings {
  // Edit page.
  int showPoints = 1;
  int showLines = 1;
  int showPolygons = 1;
  int showAllPolygons = 0;  // draw the polygons of every photograph on each image view
  int showResidual = 0;
  int showPointNumbers = 0;
  int showLineLengths = 0;
  int automaticResize = 0;  // fit the picture to the window when the window is resized
  int bilinearZoom = 1;
  double markerSize = 10.0;    // pixels
  double snapDistance = 10.0;  // pixels
  double residualMagnification = 10.0;
  double triangulationThreshold = 5.0;  // degrees, 0 .. 60
  // A point marked on one photograph is proposed on the others; a reference click is moved to
  // where the point's pixels fit best nearby.
  int proposePoints = 1;
  int refineClicks = 1;

  // Calculation page.
  int calcFocalLength = 1;
  int calcK1 = 0;
  int calcK2 = 0;
  int sameCamera = 1;
  double residualWarning = 5.0;  // pixels, 0 .. 50
  // With three usable control points: 1 adjusts the model to them (their rows in the bundle
  // adjustment), 0 only turns and scales the free model onto them.
  int adjustToControl = 1;

  // 3D viewer page.
  int view3dShowLines = 0;
  int view3dShowPolygons = 1;
  int textureMapping = 1;
  int view3dBilinear = 1;
  double incrementAngle = 5.0;  // degrees

  // Table viewer page.
  int tableShowCameras = 0;
  int tableShowCoordinates = 1;
  int tableShowPrecision = 0;
  double tableDecimals = 0.0;  // fixed decimals of the coordinates (mm), 0 .. 6; 0: "%.4g"

  // VRML page.
  int vrmlExportLines = 0;
  int vrmlExportPolygons = 1;
  int vrmlExportTexture = 1;
  double textureHeight = 512.0;  // pixels
  double textureWidth = 512.0;   // pixels

  // DXF page.
  int dxfExportLines = 1;
  int dxfExportPolygons = 1;

  // VRML and DXF pages: write model coordinates (mm, the table's frame) instead of the solver's.
  int exportModelFrame = 0;

  bool operator==(const ProjectSettings&) const = default;
};

// Field access by code name ("calcK1", "textureWidth"), for the batch tool's --set NAME=VALUE.
// Returns false for an unknown name or a value that is not a finite number (switches also take
// only whole numbers).
bool SetSettingByName(ProjectSettings& settings, const std::string& name, const std::string& value);
std::vector<std::string> SettingNames();

}  // namespace korvanel
