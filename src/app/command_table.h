// The one table of the program's commands: for every command id its prompt ("status\ntooltip"),
// its accelerators and its icon, and the layouts of the two menus (128 while no project window is
// open, 129 while one is active) and the two toolbars. Menus, accelerators, toolbar buttons, fly-by
// status texts and tooltips are all built from here.
#pragma once

#include <span>
#include <string>

namespace korvanel {

namespace cmd {
// Framework commands that only the shell uses.
inline constexpr int kRecentFile1 = 57616;  // .. kRecentFile1 + 3
inline constexpr int kRecentFileCount = 4;
inline constexpr int kWindowArrange = 57648;
inline constexpr int kWindowNew = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kAppExit = 57665;
// Closes the active document window as its close box does.
inline constexpr int kWindowClose = 57653;
// The zoom box's prompt (string 101).
inline constexpr int kZoomBox = 101;
}  // namespace cmd

enum class CommandIcon {
  None,
  New,
  Open,
  Save,
  Print,
  About,
  ContextHelp,
  Calculate,
  Pick,
  Point,
  Line,
  Polygon,
  Reference,
  ZoomTool,
  Measure,
};

struct CommandInfo {
  int id;
  const char* prompt;         // status text, then "\n" and the tooltip where the command has one
  const char* shortcut = "";  // portable key sequence text, "" for none
  const char* alternateShortcut = "";  // a second key for the same command
  CommandIcon icon = CommandIcon::None;
  bool checkable = false;
};

std::span<const CommandInfo> Commands();
// Null for an id that is not in the table.
const CommandInfo* FindCommand(int id);

// The text before "\n" (the status bar) and after it (the tooltip; empty when there is none).
std::string StatusPart(const char* prompt);
std::string TooltipPart(const char* prompt);

// One menu entry: a command, a separator (text null) or a submenu (id 0).
struct MenuEntry {
  const char* text;
  int id = 0;
  std::span<const MenuEntry> submenu = {};
};

// Where the recent-file entries go in a File menu.
inline constexpr int kRecentFilesSlot = -1;

std::span<const MenuEntry> MainMenu();     // resource 128
std::span<const MenuEntry> ProjectMenu();  // resource 129

// Toolbar buttons in order: 0 is a separator, kZoomBoxSlot the zoom box.
inline constexpr int kZoomBoxSlot = -2;
std::span<const int> MainToolbar();
std::span<const int> ToolsToolbar();

}  // namespace korvanel
