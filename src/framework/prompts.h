// Modal questions to the user: message boxes, file dialogs and number entry. The application
// implements them with real dialogs; tests script the answers and the batch tool answers on the
// console, so no core code ever blocks on a dialog it cannot see.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvanel {

inline constexpr const char* kAppName = "Korvanel";

// LocateCancel: "Locate..." answers Ok.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, LocateCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };

struct MessageRequest {
  std::string text;
  std::string caption = kAppName;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  // The button that Enter picks; Ok (or Yes) when not set.
  std::optional<MessageResult> defaultButton;
  // The question the buttons answer ("Press OK to calculate, press CANCEL to cancel."), shown
  // after the text. Kept apart because the batch tool answers it without asking: it shows only
  // the text.
  std::string question = {};
  // The text again as a list of entries (one per photograph), when it may be long: a dialog that
  // cannot show all of it shows the first entries and "… and N more <itemsName>", and the whole
  // text on request. Without entries a long text is cut by lines.
  std::vector<std::string> items = {};
  std::string itemsName = {};
  // A check box under the text ("Do not warn again for this project"), off at first; where its
  // answer goes. None without a label.
  std::string checkBox = {};
  bool* checked = nullptr;

  // What a dialog shows: the text, then the question.
  std::string Shown() const { return text + question; }
};

struct FileDialogRequest {
  std::string title;
  // "Description|pattern;pattern|...||", as in "Image Files (*.bmp,*.jpg)|*.bmp;*.jpg||".
  std::string filter;
  std::string initialName;
  std::string defaultExtension;
  bool multiSelect = false;
  bool hideReadOnly = false;
  bool overwritePrompt = false;
};

struct NumberRequest {
  std::string title;
  std::string label;
  double value = 0.0;
  // Inclusive range; a value outside keeps the dialog open.
  double minimum = 0.0;
  double maximum = 0.0;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  virtual MessageResult ShowMessage(const MessageRequest& request) = 0;
  // The chosen paths, in the order the dialog returns them; nullopt on cancel.
  virtual std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
  virtual std::optional<double> EnterNumber(const NumberRequest& request) = 0;

  // The common case: a text with an OK button and the application's caption.
  MessageResult Message(const std::string& text, MessageButtons buttons = MessageButtons::Ok,
                        MessageIcon icon = MessageIcon::None,
                        const std::string& caption = kAppName);
};

// Answers from a queue and records every request. An empty queue answers a message with its
// default button and cancels dialogs, so an unexpected question never picks a risky action.
class ScriptedPrompts : public Prompts {
 public:
  using Answer =
      std::variant<MessageResult, std::vector<std::string>, std::string, double, std::nullopt_t>;

  // Out of line: inlined into a caller, GCC 12 warns that the variant may be used uninitialized.
  void Push(Answer answer);
  bool AllAnswersUsed() const { return answers_.empty(); }
  // How the next message's check box is left; off unless set, once.
  void CheckNextBox() { checkNextBox_ = true; }

  const std::vector<MessageRequest>& messages() const { return messages_; }
  const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
  const std::vector<NumberRequest>& numberRequests() const { return numberRequests_; }
  std::vector<std::string> MessageTexts() const;
  void ClearRecord();

  MessageResult ShowMessage(const MessageRequest& request) override;
  std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  std::optional<double> EnterNumber(const NumberRequest& request) override;

 private:
  std::optional<Answer> Next();

  std::deque<Answer> answers_;
  bool checkNextBox_ = false;
  std::vector<MessageRequest> messages_;
  std::vector<FileDialogRequest> fileDialogs_;
  std::vector<NumberRequest> numberRequests_;
};

// The batch tool's prompts: message texts go to standard error verbatim, questions are answered
// OK / Yes (the user asked for the action on the command line) and not printed, dialogs are
// cancelled.
class ConsolePrompts : public Prompts {
 public:
  MessageResult ShowMessage(const MessageRequest& request) override;
  // How many messages were shown so far.
  int shown() const { return shown_; }
  std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  std::optional<double> EnterNumber(const NumberRequest& request) override;

 private:
  int shown_ = 0;
};

}  // namespace korvanel
