// The real dialogs behind Prompts: message boxes, file dialogs and the number entry dialog.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "framework/prompts.h"

class QWidget;

namespace korvanel {

// "Description|pat;pat|...||" to Qt's filters, "Description (pat pat ...)". Linux file systems
// are case-sensitive, so each pattern also comes in lower and upper case, and "*.jpg" brings
// "*.jpeg" with it: "*.bmp;*.jpg" accepts "*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG".
QStringList ConvertFileFilter(const std::string& filter);

// The text of a number field as the dialog reads it: the whole text (blanks around it allowed)
// must be a finite number.
std::optional<double> ParseNumberField(const std::string& text);

class QtPrompts : public Prompts {
 public:
  // parent() gives the window the dialogs are modal to (the main window).
  explicit QtPrompts(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

  MessageResult ShowMessage(const MessageRequest& request) override;
  std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  std::optional<double> EnterNumber(const NumberRequest& request) override;

 private:
  QWidget* Parent() const { return parent_ ? parent_() : nullptr; }

  std::function<QWidget*()> parent_;
};

}  // namespace korvanel
