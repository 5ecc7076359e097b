// One QAction per command of the table, shared by the menus, the toolbars and the accelerators:
// triggering one runs the command through the routing chain, and Refresh asks the chain for every
// command's enabled and checked state (when a menu opens and at idle time).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "framework/command_target.h"

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace korvanel {

// The menu text of recent file k: its file name, and where another entry has the same name, the
// folder it is in ("house.kpf (site-a)", or the whole folder when those are alike too).
QString RecentFileLabel(const std::vector<std::string>& paths, std::size_t k);

class CommandActions : public QObject {
  Q_OBJECT

 public:
  using Execute = std::function<void(int)>;
  using Query = std::function<CommandState(int)>;

  // The actions are added to owner, so their accelerators work whichever menu is shown.
  CommandActions(QWidget& owner, Execute execute, Query query);

  QAction* Action(int id) const;
  const std::map<int, QAction*>& actions() const { return actions_; }

  // The top-level menus of one layout, owned by owner; each refreshes its states when it opens.
  std::vector<QMenu*> BuildMenus(std::span<const MenuEntry> layout);
  // Buttons in order; the zoom box goes where the layout has its slot.
  void FillToolbar(QToolBar& toolbar, std::span<const int> layout, QWidget* zoomBox);

  void Refresh();
  void Refresh(QMenu& menu);
  // The four recent-file entries show these paths (in menus as "&1 name").
  void SetRecentFiles(const std::vector<std::string>& paths);

 signals:
  void menuAboutToShow(QMenu* menu);
  void menuHidden();

 private:
  QMenu* BuildMenu(const char* title, std::span<const MenuEntry> entries, QWidget* parent);
  // The state on the action; a command's own text comes back once its state names none.
  void Apply(QAction& action, const CommandState& state);

  QWidget& owner_;
  Execute execute_;
  Query query_;
  std::map<int, QAction*> actions_;
  std::map<const QAction*, QString> menuTexts_;  // the text each menu entry gave its action
  QAction* noRecentFiles_ = nullptr;
  int recentCount_ = 0;
};

}  // namespace korvanel
