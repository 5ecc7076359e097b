// The "Korvanel options" sheet: six pages over a copy of one project's settings. Leaving a page
// and OK read that page's fields back and refuse invalid numbers, keeping the page in front with
// the focus on the field; OK stores every page into the project's settings and redraws all its
// views, Cancel stores nothing. Tools > Options (command 32799) shows it modally.
#pragma once

#include <QDialog>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace korvanel {

class CKorvanelDoc;
class COptionPage;

class COptionsSheet : public QDialog {
  Q_OBJECT

 public:
  // The pages are loaded from the project's settings now; the Edit page comes first.
  explicit COptionsSheet(CKorvanelDoc& doc, QWidget* parent = nullptr);
  ~COptionsSheet() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  COptionPage& Page(int index) const { return *pages_[index]; }
  int CurrentPage() const { return current_; }

  // As a click on a tab: false, the current page staying in front, when its fields do not
  // exchange.
  bool SelectPage(int index);
  // As the OK button: false, the sheet staying open, when the current page's fields do not
  // exchange; otherwise the settings are stored, the project's views refresh and the sheet
  // closes accepted.
  bool Ok();

  // The control with this number on whichever page has it; null when none has.
  QCheckBox* CheckBox(int id) const;
  QLineEdit* NumberField(int id) const;

 private:
  // Exchanges the current page; on failure tells the user and gives the field the focus.
  bool LeaveCurrentPage();
  void TabChanged(int index);

  CKorvanelDoc& doc_;
  QTabWidget* tabs_ = nullptr;
  std::vector<COptionPage*> pages_;  // owned by the tab widget
  int current_ = 0;
  bool reverting_ = false;
};

// Shows the sheet modally over parent; true when it was closed with OK. Memory exhaustion is
// reported to the user, never propagated.
bool ShowOptionsSheet(CKorvanelDoc& doc, QWidget* parent);

}  // namespace korvanel
