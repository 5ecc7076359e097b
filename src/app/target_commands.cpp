/*
 * Runs the two target commands, each from its dialog to its result. Both build a modal form, leave
 * without effect on Cancel, and copy the fields into a plain request for the code that does the
 * work. Finding searches the photographs on a worker thread while this thread keeps the progress
 * dialog alive; marks are placed after the worker has been joined. Printing lays the sheet out
 * first and asks for a file name once the layout has succeeded.
 */
#include "app/target_commands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QProgressDialog>
#include <QSpinBox>
#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "export/target_sheet.h"
#include "framework/prompts.h"
#include "model/korvanel_doc.h"
#include "model/target_marks.h"
#include "solver/worker_pool.h"
#include "views/target_sheet_pdf.h"

namespace korvanel {
namespace {

QComboBox* DictionaryBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const std::string& name : TargetDictionaryNames())
    box->addItem(QString::fromStdString(name));
  // The box is not editable, so this selects the matching entry, and its text is one of the listed
  // names. The commands rely on that when they look the dictionary up by name.
  box->setCurrentText(QString::fromStdString(DefaultTargetDictionary().name));
  return box;
}

QSpinBox* NumberBox(QWidget* parent, int minimum, int maximum, int value) {
  auto* box = new QSpinBox(parent);
  // The range comes first because setValue cuts to the current range, which starts as 0 to 99: a
  // value of 150 set earlier would become 99.
  box->setRange(minimum, maximum);
  box->setValue(value);
  return box;
}

// OK and Cancel under the form.
void AddButtons(QDialog& dialog, QFormLayout& form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form.addRow(buttons);
}

std::string Numbers(const std::vector<int>& numbers) {
  std::string text;
  // The separator goes before each number but the first: 3, 7 and 12 give "3, 7, 12", and an empty
  // list gives an empty text.
  for (const int n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
  return text;
}

// What the search found and what could not be placed, for the message after it.
std::string FoundText(const std::vector<PhotographTargets>& results) {
  int photographs = 0, marks = 0;
  std::string notes;
  for (const PhotographTargets& p : results) {
    // The comparison adds 1 for a photograph however many ids it has. Three photographs with 2, 0
    // and 1 ids and 2, 0 and 0 marks placed read as 2 of 3 photographs and 2 marks, so a
    // photograph can count as found without receiving a mark.
    photographs += !p.ids.empty();
    marks += p.placed;
    const std::string photo = "Photograph " + std::to_string(p.image) + ": ";
    if (!p.handMade.empty()) {
      notes += "\n" + photo + "point " + Numbers(p.handMade) +
               " is marked by hand; the target was not placed there.";
    }
    if (!p.beyondLast.empty()) {
      notes += "\n" + photo + "point " + Numbers(p.beyondLast) + " would lie beyond point " +
               std::to_string(MAX_POINT_NUMBER) + ".";
    }
  }
  return "Targets were found on " + std::to_string(photographs) + " of " +
         std::to_string(results.size()) + " photographs; " + std::to_string(marks) +
         " marks were placed." + notes;
}

}  // namespace

void FindTargetsCommand(CKorvanelDoc& doc, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Find Targets"));
  auto* form = new QFormLayout(&dialog);
  QComboBox* dictionary = DictionaryBox(&dialog);
  QSpinBox* firstPoint = NumberBox(&dialog, 1, MAX_POINT_NUMBER, 1);
  auto* mark = new QComboBox(&dialog);
  mark->addItems({QStringLiteral("Centre"), QStringLiteral("Four corners")});
  auto* minSize = new QDoubleSpinBox(&dialog);
  minSize->setRange(4.0, 10000.0);
  // The starting value comes from a default TargetSearch, so the dialog follows if that default
  // changes.
  minSize->setValue(TargetSearch{}.minSidePx);
  minSize->setSuffix(QStringLiteral(" px"));
  form->addRow(QStringLiteral("Dictionary:"), dictionary);
  form->addRow(QStringLiteral("Point number of id 0:"), firstPoint);
  form->addRow(QStringLiteral("Mark:"), mark);
  form->addRow(QStringLiteral("Smallest marker side:"), minSize);
  AddButtons(dialog, *form);
  if (dialog.exec() != QDialog::Accepted) return;

  TargetSearch search;
  // The lookup is dereferenced unchecked, which holds as long as each name from
  // TargetDictionaryNames can be found.
  search.dictionary = *FindTargetDictionary(dictionary->currentText().toStdString());
  search.minSidePx = minSize->value();
  TargetNumbering numbering;
  numbering.firstPoint = firstPoint->value();
  // Index 1 is "Four corners", so the order of the items added above matters here.
  numbering.kind = mark->currentIndex() == 1 ? TargetMarkKind::kCorners : TargetMarkKind::kCentre;

  // The photographs are searched on other threads while this one shows how far they are; the
  // progress dialog is modal, so nothing changes the project meanwhile.
  const int count = doc.imageCount;
  QProgressDialog progressDialog(QStringLiteral("Searching the photographs for targets..."),
                                 QStringLiteral("Stop"), 0, count, parent);
  progressDialog.setWindowModality(Qt::WindowModal);
  progressDialog.setMinimumDuration(0);
  SearchProgress progress;
  std::atomic<bool> finished{false};
  std::vector<TargetFindings> findings;
  // The lambda holds references to locals of this function, so the function must not return before
  // the join. findings is written by the worker and first read here after the join; until then the
  // two threads share just progress and finished.
  std::thread worker([&] {
    findings = SearchPhotographs(doc, search, CalculationThreads(), &progress);
    finished = true;
  });
  while (!finished) {
    progressDialog.setValue(progress.searched);
    // Stop is a request: the loop goes on until the search has returned, and the dialog stays
    // responsive meanwhile.
    if (progressDialog.wasCanceled()) progress.stop = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The short sleep keeps this thread from spinning when there are no events, at the price of
    // noticing the end a few milliseconds late.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  progressDialog.setValue(count);
  // A stopped search places nothing, not even on photographs already searched, so the project
  // stays as it was.
  if (progress.stop) return;
  const std::vector<PhotographTargets> results = PlaceTargetMarks(doc, findings, numbering);
  // The views are told before the message opens, so the new marks can be seen behind it.
  doc.UpdateAllViews(nullptr, 0);
  doc.prompts().Message(FoundText(results));
}

void PrintTargetsCommand(Prompts& prompts, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Print Targets"));
  auto* form = new QFormLayout(&dialog);
  QComboBox* dictionary = DictionaryBox(&dialog);
  // Ids count from 0, so a dictionary of 50 markers ends at 49. The last id then starts at 11,
  // giving twelve targets; with 8 markers it would start at 7.
  const int last = DefaultTargetDictionary().markerCount - 1;
  QSpinBox* firstId = NumberBox(&dialog, 0, last, 0);
  QSpinBox* lastId = NumberBox(&dialog, 0, last, std::min(last, 11));
  QObject::connect(dictionary, &QComboBox::currentTextChanged, &dialog, [=](const QString& name) {
    const int top = FindTargetDictionary(name.toStdString())->markerCount - 1;
    // Lowering the maximum also pulls the value down: a last id of 80 becomes 49 on a change to 50
    // markers, and going back does not restore it.
    firstId->setMaximum(top);
    lastId->setMaximum(top);
  });
  auto* size = new QDoubleSpinBox(&dialog);
  size->setRange(5.0, 180.0);
  size->setValue(30.0);
  size->setSuffix(QStringLiteral(" mm"));
  QSpinBox* firstPoint = NumberBox(&dialog, 1, MAX_POINT_NUMBER, 1);
  form->addRow(QStringLiteral("Dictionary:"), dictionary);
  form->addRow(QStringLiteral("First id:"), firstId);
  form->addRow(QStringLiteral("Last id:"), lastId);
  form->addRow(QStringLiteral("Printed size:"), size);
  form->addRow(QStringLiteral("Point number of id 0:"), firstPoint);
  AddButtons(dialog, *form);
  if (dialog.exec() != QDialog::Accepted) return;

  TargetSheetRequest request;
  request.dictionary = *FindTargetDictionary(dictionary->currentText().toStdString());
  request.firstId = firstId->value();
  request.lastId = lastId->value();
  request.sizeMm = size->value();
  request.firstPoint = firstPoint->value();
  std::string why;
  const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
  // A request that cannot be laid out is reported with the reason from why, before any file name
  // is asked for.
  if (!sheet) {
    prompts.Message("The targets cannot be printed: " + why + ".");
    return;
  }
  const std::optional<std::string> path = prompts.SaveFile({.title = "Print Targets",
                                                            .filter = "PDF Files (*.pdf)|*.pdf||",
                                                            .initialName = "targets.pdf",
                                                            .defaultExtension = "pdf",
                                                            .overwritePrompt = true});
  // Dismissing the file dialog ends the command silently with nothing written.
  if (!path) return;
  // Failure to write is the one outcome reported here; success gives no message.
  if (!WriteTargetSheetPdf(*sheet, "Korvanel targets " + request.dictionary.name, *path))
    prompts.Message("Error while opening output file");
}

}  // namespace korvanel
