/*
 * Turns the command table into QActions and builds menus and toolbars that share them, so one
 * state change shows everywhere. Triggering an action passes its id to the execute callback; in
 * the other direction Refresh asks the query callback for a state and Apply puts it on the action.
 * The constructor has to fill the id map first, since building menus and listing recent files both
 * look actions up there.
 */
#include "app/command_actions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "app/app_icons.h"

namespace korvanel {
namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CommandActions::CommandActions(QWidget& owner, Execute execute, Query query)
    : QObject(&owner), owner_(owner), execute_(std::move(execute)), query_(std::move(query)) {
  for (const CommandInfo& info : Commands()) {
    auto* action = new QAction(&owner);
    const QString status = Text(StatusPart(info.prompt));
    const QString tooltip = Text(TooltipPart(info.prompt));
    // "Create a new document\nNew" gives the text "New" and the rest as status; "Zoom to 25%" has
    // no second part and serves as both.
    action->setText(tooltip.isEmpty() ? status : tooltip);
    action->setStatusTip(status);
    // The key beside the name, so that the toolbar teaches it: "Point tool (F3)".
    QString tip = tooltip.isEmpty() ? status : tooltip;
    if (*info.shortcut != '\0')
      tip += QStringLiteral(" (") +
             QKeySequence(QString::fromLatin1(info.shortcut)).toString(QKeySequence::NativeText) +
             QStringLiteral(")");
    action->setToolTip(tip);
    action->setWhatsThis(status);
    QList<QKeySequence> keys;
    if (*info.shortcut != '\0') keys << QKeySequence(QString::fromLatin1(info.shortcut));
    if (*info.alternateShortcut != '\0') {
      keys << QKeySequence(QString::fromLatin1(info.alternateShortcut));
    }
    action->setShortcuts(keys);
    if (info.icon != CommandIcon::None) action->setIcon(CommandIconFor(info.icon));
    action->setCheckable(info.checkable);
    const int id = info.id;
    // Qt flips a checkable action's mark before this runs. The mark settles only when Refresh next
    // applies the state from the query.
    connect(action, &QAction::triggered, this, [this, id] { execute_(id); });
    owner.addAction(action);
    // Ids must be unique: a repeated one would replace this entry while the earlier action stayed
    // connected on the owner.
    actions_[id] = action;
  }
  noRecentFiles_ = new QAction(QStringLiteral("Recent File"), &owner);
  noRecentFiles_->setEnabled(false);
  SetRecentFiles({});
}

QString RecentFileLabel(const std::vector<std::string>& paths, std::size_t k) {
  const QFileInfo file(QFile::decodeName(paths[k].c_str()));
  const QString folder = file.dir().dirName();
  bool sameName = false, sameFolder = false;
  for (std::size_t j = 0; j < paths.size(); ++j) {
    if (j == k) continue;
    const QFileInfo other(QFile::decodeName(paths[j].c_str()));
    if (other.fileName() != file.fileName()) continue;
    sameName = true;
    sameFolder = sameFolder || other.dir().dirName() == folder;
  }
  if (!sameName) return file.fileName();
  return file.fileName() + QStringLiteral(" (") + (sameFolder ? file.absolutePath() : folder) +
         QStringLiteral(")");
}

QAction* CommandActions::Action(int id) const {
  const auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

std::vector<QMenu*> CommandActions::BuildMenus(std::span<const MenuEntry> layout) {
  std::vector<QMenu*> menus;
  for (const MenuEntry& entry : layout)
    menus.push_back(BuildMenu(entry.text, entry.submenu, &owner_));
  return menus;
}

QMenu* CommandActions::BuildMenu(const char* title, std::span<const MenuEntry> entries,
                                 QWidget* parent) {
  auto* menu = new QMenu(QString::fromLatin1(title), parent);
  for (const MenuEntry& entry : entries) {
    // Separators have null text, so they are sorted out before any branch reads it. An id without
    // an action adds nothing.
    if (entry.text == nullptr) {
      menu->addSeparator();
    } else if (entry.id == kRecentFilesSlot) {
      menu->addAction(noRecentFiles_);
      for (int k = 0; k < cmd::kRecentFileCount; ++k)
        menu->addAction(Action(cmd::kRecentFile1 + k));
    } else if (entry.id == 0) {
      menu->addMenu(BuildMenu(entry.text, entry.submenu, menu));
    } else if (QAction* action = Action(entry.id)) {
      action->setText(QString::fromLatin1(entry.text));
      // Kept so that Apply can restore it after a state has replaced the text. The action is
      // shared, so if two layouts word it differently, the one built last wins.
      menuTexts_[action] = action->text();
      menu->addAction(action);
    }
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    // Listeners run before the states are asked for, so changes they make directly already count.
    emit menuAboutToShow(menu);
    Refresh(*menu);
  });
  connect(menu, &QMenu::aboutToHide, this, &CommandActions::menuHidden);
  return menu;
}

void CommandActions::FillToolbar(QToolBar& toolbar, std::span<const int> layout, QWidget* zoomBox) {
  for (int id : layout) {
    if (id == 0) {
      toolbar.addSeparator();
    } else if (id == kZoomBoxSlot) {
      if (zoomBox != nullptr) toolbar.addWidget(zoomBox);
    } else if (QAction* action = Action(id)) {
      toolbar.addAction(action);
    }
  }
}

void CommandActions::Apply(QAction& action, const CommandState& state) {
  action.setEnabled(state.enabled);
  // This emits toggled but not triggered, so showing a state never executes the command.
  if (action.isCheckable()) action.setChecked(state.checked);
  const auto own = menuTexts_.find(&action);
  if (!state.text.empty()) {
    action.setText(QString::fromStdString(state.text));
  } else if (own != menuTexts_.end() && action.text() != own->second) {
    action.setText(own->second);
  }
}

void CommandActions::Refresh() {
  for (const auto& [id, action] : actions_) {
    const CommandState state = query_(id);
    Apply(*action, state);
  }
}

void CommandActions::Refresh(QMenu& menu) {
  for (QAction* action : menu.actions()) {
    // Searches by pointer because the map is keyed by id. Separators, submenu titles and the
    // empty-list placeholder match nothing and keep their state.
    for (const auto& [id, known] : actions_) {
      if (known != action) continue;
      Apply(*action, query_(id));
    }
  }
}

// Needs all the recent-file ids in the command table, as the actions are used without a null
// check.
void CommandActions::SetRecentFiles(const std::vector<std::string>& paths) {
  recentCount_ = static_cast<int>(std::min<std::size_t>(paths.size(), cmd::kRecentFileCount));
  for (int k = 0; k < cmd::kRecentFileCount; ++k) {
    QAction* action = Action(cmd::kRecentFile1 + k);
    if (k < recentCount_) {
      const QString path = QFile::decodeName(paths[k].c_str());
      // "R&D.kpf" in first place becomes "&1 R&&D.kpf": the doubled ampersand shows as one and
      // sets no access key. The label is inserted last, so a percent sign in a file name isn't
      // taken for a place marker.
      action->setText(QStringLiteral("&%1 %2").arg(k + 1).arg(
          RecentFileLabel(paths, static_cast<std::size_t>(k))
              .replace(QLatin1Char('&'), QStringLiteral("&&"))));
      action->setToolTip(path);
      action->setStatusTip(path);
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  noRecentFiles_->setVisible(recentCount_ == 0);
}

}  // namespace korvanel
