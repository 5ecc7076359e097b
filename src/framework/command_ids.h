// Numeric command identifiers shared by menus, toolbars, accelerators and command routing.
#pragma once

namespace korvanel::cmd {

// Document commands.
inline constexpr int kAddImages = 32771;
// Values are unique across all three groups but not in one run: 32788, missing between 32787 and
// 32789 here, is kSetScale in the image view group. Check every group before adding one, as two
// equal ids would let the first target in the chain take the other's command.
inline constexpr int kCalculate = 32785;
inline constexpr int kTable = 32786;
inline constexpr int kResetCalculation = 32787;
inline constexpr int k3DViewer = 32789;
inline constexpr int kExportVrml = 32791;
inline constexpr int kExportDxf = 32792;
// The tools from here to kPolygonTool are consecutive, 32793 to 32798, but kZoomTool is 32812, so
// a range test would miss it.
inline constexpr int kPickTool = 32793;
inline constexpr int kPointTool = 32794;
inline constexpr int kLineTool = 32795;
inline constexpr int kReferenceTool = 32796;
inline constexpr int kMeasureTool = 32797;
inline constexpr int kPolygonTool = 32798;
inline constexpr int kOptions = 32799;
// A separate id from kCalculate, so a target has to answer both for the two to act alike.
inline constexpr int kCalculateToolbar = 32800;
inline constexpr int kZoomTool = 32812;
inline constexpr int kStopCalculation = 32823;
inline constexpr int kExportObj = 32840;
inline constexpr int kPointQuality = 32841;
inline constexpr int kExportGltf = 32842;
inline constexpr int kExportPointCloud = 32843;
inline constexpr int kControlPoints = 32844;
inline constexpr int kFindTargets = 32860;
inline constexpr int kUndo = 57643;
inline constexpr int kRedo = 57644;

// Image view commands.
inline constexpr int kZoom25 = 32772;
inline constexpr int kZoom50 = 32773;
inline constexpr int kZoom100 = 32774;
inline constexpr int kZoom200 = 32775;
inline constexpr int kZoom400 = 32776;
inline constexpr int kZoomFit = 32777;
inline constexpr int kSetScale = 32788;
inline constexpr int kReplaceImage = 32811;
inline constexpr int kDelete = 32813;
inline constexpr int kSetOrigin = 32816;
inline constexpr int kSetXAxis = 32817;
inline constexpr int kSetYAxis = 32818;
inline constexpr int kSetZAxis = 32819;
inline constexpr int kFocalLength = 32822;
inline constexpr int kExportSelectedTextures = 32825;
inline constexpr int kTriangulatePoints = 32827;
// Printing is split between groups: kPrintSetup, 57606, is listed with the application commands.
inline constexpr int kPrint = 57607;
inline constexpr int kPrintPreview = 57609;

// Application and main frame commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kPrintSetup = 57606;
// Next in number to kFindTargets, 32860, which is a document command.
inline constexpr int kPrintTargets = 32861;
inline constexpr int kTile = 57651;
inline constexpr int kAbout = 57664;
inline constexpr int kHelpTopics = 57667;
inline constexpr int kContextHelp = 57669;
inline constexpr int kHelp = 57670;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;

}  // namespace korvanel::cmd
