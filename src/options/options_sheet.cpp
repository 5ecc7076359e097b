/*
 * Runs the options dialog: it loads the pages from the project's settings, guards every change of
 * page and writes the result back on OK. current_ names the page whose fields still have to be
 * exchanged, and it moves on only after LeaveCurrentPage succeeds. A page is therefore exchanged
 * when it is left, and OK has just the current one to exchange before it stores them all.
 */
#include "options/options_sheet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <new>
#include <optional>

#include "framework/out_of_memory.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"
#include "options/option_pages.h"

namespace korvanel {

COptionsSheet::COptionsSheet(CKorvanelDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(QStringLiteral("Korvanel options"));
  const ProjectSettings& settings = doc.settings;
  pages_ = {new CEditPage(settings),  new CCalcPage(settings), new C3DPage(settings),
            new CTablePage(settings), new CVRMLPage(settings), new CDXFPage(settings)};

  tabs_ = new QTabWidget(this);
  for (COptionPage* page : pages_) tabs_->addTab(page, page->title());
  tabs_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);

  // Connected only after the tabs are added and the first is chosen, so the signals of that setup
  // do not reach TabChanged.
  connect(tabs_, &QTabWidget::currentChanged, this, &COptionsSheet::TabChanged);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

COptionsSheet::~COptionsSheet() = default;

bool COptionsSheet::LeaveCurrentPage() {
  const std::optional<ExchangeFailure> failure = pages_[current_]->Exchange();
  if (!failure) return true;
  // After a click on a tab the widget already shows the new page while current_ is still the old
  // one. Turning back emits currentChanged again, which TabChanged ignores while reverting_ is
  // set. It comes before the message so that the refused field is visible and can take the focus.
  if (tabs_->currentIndex() != current_) {
    reverting_ = true;
    tabs_->setCurrentIndex(current_);
    reverting_ = false;
  }
  doc_.prompts().Message(failure->message, MessageButtons::Ok, MessageIcon::Warning);
  failure->field->setFocus();
  failure->field->selectAll();
  return false;
}

void COptionsSheet::TabChanged(int index) {
  if (reverting_ || index == current_) return;
  if (!LeaveCurrentPage()) return;
  current_ = index;
}

// The exchange runs inside setCurrentIndex, through TabChanged; comparing current_ afterwards
// tells whether it was refused.
bool COptionsSheet::SelectPage(int index) {
  if (index < 0 || index >= PageCount()) return false;
  tabs_->setCurrentIndex(index);
  return current_ == index;
}

bool COptionsSheet::Ok() {
  if (!LeaveCurrentPage()) return false;
  // A page never opened keeps the values it was loaded with; storing them changes nothing.
  doc_.RecordChange("Options", [this] {
    for (COptionPage* page : pages_) page->StoreInto(doc_.settings);
  });
  doc_.UpdateAllViews(nullptr, 0);
  accept();
  return true;
}

QCheckBox* COptionsSheet::CheckBox(int id) const {
  for (COptionPage* page : pages_) {
    if (QCheckBox* box = page->CheckBox(id)) return box;
  }
  return nullptr;
}

QLineEdit* COptionsSheet::NumberField(int id) const {
  for (COptionPage* page : pages_) {
    if (QLineEdit* field = page->NumberField(id)) return field;
  }
  return nullptr;
}

bool ShowOptionsSheet(CKorvanelDoc& doc, QWidget* parent) {
  try {
    COptionsSheet sheet(doc, parent);
    return sheet.exec() == QDialog::Accepted;
  } catch (const std::bad_alloc&) {
    doc.prompts().Message(kOutOfMemoryMessage);
    return false;
  }
}

}  // namespace korvanel
