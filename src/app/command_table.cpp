/*
 * Holds the commands, menus and toolbars as constant data, with a few functions that hand it out
 * and split the prompts. The parts are tied together only by command ids: a layout names an id,
 * and whoever builds the widgets looks up the row with that id, so an id that is in a layout but
 * not in the command table yields no entry. Arrays that serve as submenus stand before the menus
 * that refer to them. The data is static, so the returned spans and pointers stay valid throughout
 * the run.
 */
#include "app/command_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/command_ids.h"

namespace korvanel {
namespace {

using enum CommandIcon;

// Each row gives id, prompt, key, alternate key, icon and whether the command is checkable. The
// prompt is the status text, then optionally a newline and a short name. CommandActions reads the
// first character of both keys, so a row that goes on to an icon writes "" for a missing key, not
// null. A key should belong to one row, because Qt runs neither of two enabled actions whose
// shortcuts clash in the same window. That is why the toolbar's Calculate row has the icon but no
// key, while F9 stays with the other row.
constexpr CommandInfo kCommands[] = {
    // Application.
    {cmd::kFileNew, "Create a new document\nNew", "Ctrl+N", "", New},
    {cmd::kFileOpen, "Open an existing document\nOpen", "Ctrl+O", "", Open},
    {cmd::kPrintSetup, "Change the printer and printing options\nPrint Setup"},
    {cmd::kPrintTargets, "Write a PDF sheet of coded targets to print\nPrint Targets"},
    {cmd::kRecentFile1, "Open this document"},
    {cmd::kRecentFile1 + 1, "Open this document"},
    {cmd::kRecentFile1 + 2, "Open this document"},
    {cmd::kRecentFile1 + 3, "Open this document"},
    {cmd::kAppExit, "Quit the application; prompts to save documents\nExit"},
    {cmd::kAbout, "Display program information, version number and copyright\nAbout", "", "",
     About},
    // Main frame.
    {cmd::kViewToolbar, "Show or hide the toolbar\nToggle ToolBar", "", "", None, true},
    {cmd::kViewStatusBar, "Show or hide the status bar\nToggle StatusBar", "", "", None, true},
    {cmd::kWindowNew, "Open another window for the active document\nNew Window"},
    {cmd::kWindowCascade, "Arrange windows so they overlap\nCascade Windows"},
    {cmd::kTile, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {cmd::kWindowArrange, "Arrange icons at the bottom of the window\nArrange Icons"},
    {cmd::kWindowClose, "Close the active window\nClose Window", "Ctrl+W", "Ctrl+F4"},
    {cmd::kHelpTopics, "List Help topics\nHelp Topics"},
    {cmd::kHelp, "Display help for current task or command\nHelp", "F1"},
    {cmd::kContextHelp, "Display help for clicked on buttons, menus and windows\nHelp", "Shift+F1",
     "", ContextHelp},
    // Document.
    {cmd::kFileClose, "Close the active document\nClose"},
    {cmd::kFileSave, "Save the active document\nSave", "Ctrl+S", "", Save},
    {cmd::kFileSaveAs, "Save the active document with a new name\nSave As"},
    {cmd::kAddImages, "Add images to the project"},
    {cmd::kExportVrml, "Export the model as a VRML file"},
    {cmd::kExportDxf, "Export the model as a DXF file"},
    {cmd::kExportObj, "Export the model as an OBJ mesh with textures\nExport OBJ"},
    {cmd::kExportGltf, "Export the model as a glTF file with textures and cameras\nExport glTF"},
    {cmd::kExportPointCloud, "Export the calculated points as a PLY file\nExport Point Cloud"},
    {cmd::kUndo, "Undo the last action\nUndo", "Ctrl+Z", "Alt+Backspace"},
    {cmd::kRedo, "Redo the last action undone\nRedo", "Ctrl+Shift+Z", "Ctrl+Y"},
    {cmd::kTable, "Opens a window with the coordinates of the points in the model", "Ctrl+T"},
    {cmd::k3DViewer, "Opens a 3D browser window to examine the model", "Ctrl+D"},
    {cmd::kPointQuality, "Lists the points with their residuals and precisions\nPoint quality", "",
     "", None, true},
    {cmd::kControlPoints,
     "Control and check points, distances and how far the model is from them\nControl points", "",
     "", None, true},
    {cmd::kCalculate, "Calculates the 3D points\nCalculate", "F9"},
    {cmd::kCalculateToolbar, "Calculates the 3D points\nCalculate", "", "", Calculate},
    {cmd::kStopCalculation, "Stops the running calculation\nStop Calculation"},
    {cmd::kResetCalculation, "Removes the calculated cameras and 3D points\nReset Calculation"},
    {cmd::kFindTargets, "Marks the coded targets found in the photographs\nFind Targets"},
    {cmd::kOptions, "Set various options for the Korvanel application\nOptions"},
    {cmd::kPickTool, "Select and modify objects\nPick tool", "F2", "", Pick, true},
    {cmd::kPointTool, "Add points\nPoint tool", "F3", "", Point, true},
    {cmd::kLineTool, "Connect points with lines\nLine tool", "F4", "", Line, true},
    {cmd::kPolygonTool, "Connect points with polygons\nPolygon tool", "F5", "", Polygon, true},
    {cmd::kReferenceTool,
     "Reference points which correspond to the same physical point\nReference tool", "F7", "",
     Reference, true},
    {cmd::kZoomTool, "Zoom a selected area\nZoom tool", "", "", ZoomTool, true},
    {cmd::kMeasureTool, "Measure the length of lines\nMeasure tool", "F8", "", Measure, true},
    // Image view.
    {cmd::kZoom25, "Zoom to 25%"},
    {cmd::kZoom50, "Zoom to 50%"},
    {cmd::kZoom100, "Zoom to 100%"},
    {cmd::kZoom200, "Zoom to 200%"},
    {cmd::kZoom400, "Zoom to 400%"},
    {cmd::kZoomFit, "Make the image fit the window"},
    {cmd::kSetScale, "Sets the scale of the model"},
    {cmd::kSetOrigin, "Sets the origin of the model at the selected point\nOrigin"},
    {cmd::kSetXAxis, "Sets the X axis of the model along the selected line\nX-axis"},
    {cmd::kSetYAxis, "Sets the Y axis of the model along the selected line\nY-axis"},
    {cmd::kSetZAxis, "Sets the Z axis of the model along the selected line\nZ-axis"},
    {cmd::kFocalLength, "Sets the focal length of the photograph\nFocal Length"},
    {cmd::kReplaceImage, "Replace the current image\nReplace"},
    {cmd::kDelete, "Delete the selected points, lines and polygons\nDelete"},
    {cmd::kExportSelectedTextures, "Export the textures of the selected polygons\nTextures"},
    {cmd::kTriangulatePoints, "Cover the selected points with triangles\nTriangulate"},
    {cmd::kPrint, "Print the active document\nPrint", "Ctrl+P", "", Print},
    {cmd::kPrintPreview, "Display full pages\nPrint Preview"},
};

// Recognised by its null text alone, which BuildMenu tests before it looks at the id.
constexpr MenuEntry kSeparator{nullptr};

// The recent-files slot is replaced by the placeholder and the recent-file actions, so its text
// here is never shown. The ampersand marks the access key, which should differ within one menu: N,
// O, R, T and X here.
constexpr MenuEntry kMainFile[] = {
    {"&New", cmd::kFileNew},
    {"&Open...", cmd::kFileOpen},
    kSeparator,
    {"P&rint Setup...", cmd::kPrintSetup},
    {"Print &Targets...", cmd::kPrintTargets},
    kSeparator,
    {"Recent File", kRecentFilesSlot},
    kSeparator,
    {"E&xit", cmd::kAppExit},
};
// The project's View menu lists the same two commands. Both places use one action each, so their
// check marks agree.
constexpr MenuEntry kViewBars[] = {
    {"&Toolbar", cmd::kViewToolbar},
    {"&Status Bar", cmd::kViewStatusBar},
};
// Shared by both menu bars; BuildMenu creates a separate QMenu for each use, with the same actions
// inside.
constexpr MenuEntry kHelp[] = {
    {"&Help Topics", cmd::kHelpTopics},
    kSeparator,
    {"&About Korvanel...", cmd::kAbout},
};
// Id 0 together with an array stands for a submenu. At the top level only the text and the array
// are read, but for nested entries such as Export the 0 is what makes BuildMenu descend.
constexpr MenuEntry kMainMenu[] = {
    {"&File", 0, kMainFile},
    {"&View", 0, kViewBars},
    {"&Help", 0, kHelp},
};

constexpr MenuEntry kExport[] = {
    {"&VRML", cmd::kExportVrml},
    {"&DXF", cmd::kExportDxf},
    {"&OBJ", cmd::kExportObj},
    {"&glTF...", cmd::kExportGltf},
    {"&Point Cloud...", cmd::kExportPointCloud},
    {"&Selected Textures", cmd::kExportSelectedTextures},
};
// With eleven access keys in one menu the first letter is often taken: Save has S, so Save As uses
// A; Print has P, so Print Preview uses V and Print Setup uses R.
constexpr MenuEntry kProjectFile[] = {
    {"&New", cmd::kFileNew},
    {"&Open...", cmd::kFileOpen},
    {"&Close", cmd::kFileClose},
    {"&Save", cmd::kFileSave},
    {"Save &As...", cmd::kFileSaveAs},
    kSeparator,
    {"&Export", 0, kExport},
    kSeparator,
    {"Add Images...", cmd::kAddImages},
    {"Replace Image...", cmd::kReplaceImage},
    kSeparator,
    {"&Print...", cmd::kPrint},
    {"Print Pre&view", cmd::kPrintPreview},
    {"P&rint Setup...", cmd::kPrintSetup},
    {"Print &Targets...", cmd::kPrintTargets},
    kSeparator,
    {"Recent File", kRecentFilesSlot},
    kSeparator,
    {"E&xit", cmd::kAppExit},
};
// The Delete key stays with the image view's own key handling; the menu only names it.
constexpr MenuEntry kEdit[] = {
    {"Delete\tDel", cmd::kDelete},
    {"Undo", cmd::kUndo},
    {"Redo", cmd::kRedo},
};
// Keys such as Ctrl+T for Table aren't written here: Qt adds them from the action's first
// shortcut.
constexpr MenuEntry kProjectView[] = {
    {"&Toolbar", cmd::kViewToolbar},
    {"&Status Bar", cmd::kViewStatusBar},
    kSeparator,
    {"Table", cmd::kTable},
    {"3D Viewer", cmd::k3DViewer},
    {"Point &Quality", cmd::kPointQuality},
};
constexpr MenuEntry kSet[] = {
    {"&Scale", cmd::kSetScale},  {"&Origin", cmd::kSetOrigin}, {"&X-axis", cmd::kSetXAxis},
    {"&Y-axis", cmd::kSetYAxis}, {"&Z-axis", cmd::kSetZAxis},  {"&Focal Length", cmd::kFocalLength},
};
// Uses the Calculate command that has the F9 key, not its toolbar twin, so the menu entry shows
// the key and has no icon.
constexpr MenuEntry kModel[] = {
    {"&Calculate", cmd::kCalculate},
    {"Stop Calculation", cmd::kStopCalculation},
    {"&Reset Calculation", cmd::kResetCalculation},
    kSeparator,
    {"Find &Targets...", cmd::kFindTargets},
    {"Control &Points...", cmd::kControlPoints},
    {"&Set", 0, kSet},
};
// Qt shows the text after a tab in the shortcut column, in place of the action's own key. It is
// only a label: the working F8 comes from the command row, and both have to be changed together.
constexpr MenuEntry kTools[] = {
    {"&Measure\tF8", cmd::kMeasureTool},
    {"&Options", cmd::kOptions},
    {"Triangulate points", cmd::kTriangulatePoints},
};
// Close uses O because Cascade already has C.
constexpr MenuEntry kWindow[] = {
    {"&New Window", cmd::kWindowNew},
    {"&Cascade", cmd::kWindowCascade},
    {"&Tile", cmd::kTile},
    {"&Arrange Icons", cmd::kWindowArrange},
    {"Cl&ose", cmd::kWindowClose},
};
constexpr MenuEntry kProjectMenu[] = {
    {"&File", 0, kProjectFile}, {"Edit", 0, kEdit},    {"&View", 0, kProjectView},
    {"&Model", 0, kModel},      {"&Tools", 0, kTools}, {"&Window", 0, kWindow},
    {"&Help", 0, kHelp},
};

// Toolbars are plain id lists in which 0 is a separator and the zoom box slot stands for a widget.
// FillToolbar checks both before it looks for an action, so neither value can serve as a command
// id. Calculate appears through its toolbar row, since the F9 row has no icon and its button would
// show text.
constexpr int kMainToolbar[] = {
    cmd::kFileNew,
    cmd::kFileOpen,
    cmd::kFileSave,
    0,
    cmd::kPrint,
    cmd::kAbout,
    cmd::kContextHelp,
    0,
    cmd::kCalculateToolbar,
    0,
    kZoomBoxSlot,
};
// All of these rows are checkable and have icons. Nothing here makes them exclude one another:
// which one appears pressed depends on the state the query returns for each id.
constexpr int kToolsToolbar[] = {
    cmd::kPickTool,      cmd::kPointTool, cmd::kLineTool,    cmd::kPolygonTool,
    cmd::kReferenceTool, cmd::kZoomTool,  cmd::kMeasureTool,
};

}  // namespace

std::span<const CommandInfo> Commands() {
  return kCommands;
}

// Searches linearly and returns the first match, or null for an unknown id, so callers must check
// the result.
const CommandInfo* FindCommand(int id) {
  const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                               [id](const CommandInfo& c) { return c.id == id; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

// Takes everything before the first newline, or the whole prompt if there is none: "Save the
// active document\nSave" gives "Save the active document". The prompt must not be null.
std::string StatusPart(const char* prompt) {
  const char* end = std::strchr(prompt, '\n');
  return end == nullptr ? std::string(prompt) : std::string(prompt, end);
}

// Empty when the prompt has no newline, as for "Zoom to 50%". CommandActions then falls back to
// the status text, so an action is never left without a name.
std::string TooltipPart(const char* prompt) {
  const char* start = std::strchr(prompt, '\n');
  return start == nullptr ? std::string() : std::string(start + 1);
}

std::span<const MenuEntry> MainMenu() {
  return kMainMenu;
}

std::span<const MenuEntry> ProjectMenu() {
  return kProjectMenu;
}

std::span<const int> MainToolbar() {
  return kMainToolbar;
}

std::span<const int> ToolsToolbar() {
  return kToolsToolbar;
}

}  // namespace korvanel
