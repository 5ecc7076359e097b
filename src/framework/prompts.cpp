/*
 * Answers prompts without opening a dialog, either from a script or on the console. Message packs
 * its arguments into a request for the virtual ShowMessage. A scripted call records its request
 * first and then takes one answer off the queue; an answer of a type the call cannot use is spent
 * and counts as none. Both kinds of prompts share FirstButton for answering messages.
 */
#include "framework/prompts.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace korvanel {

MessageResult Prompts::Message(const std::string& text, MessageButtons buttons, MessageIcon icon,
                               const std::string& caption) {
  MessageRequest request;
  request.text = text;
  request.caption = caption;
  request.buttons = buttons;
  request.icon = icon;
  return ShowMessage(request);
}

namespace {

MessageResult FirstButton(MessageButtons buttons) {
  return buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel ||
                 buttons == MessageButtons::LocateCancel
             ? MessageResult::Ok
             : MessageResult::Yes;
}

}  // namespace

std::optional<ScriptedPrompts::Answer> ScriptedPrompts::Next() {
  if (answers_.empty()) return std::nullopt;
  // Moved out before pop_front destroys the element.
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedPrompts::MessageTexts() const {
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages_) texts.push_back(m.text);
  return texts;
}

// Queued answers and a pending CheckNextBox outlast this, so a script can go on after its record
// is cleared.
void ScriptedPrompts::ClearRecord() {
  messages_.clear();
  fileDialogs_.clear();
  numberRequests_.clear();
}

MessageResult ScriptedPrompts::ShowMessage(const MessageRequest& request) {
  messages_.push_back(request);
  if (request.checked != nullptr && !request.checkBox.empty()) {
    *request.checked = checkNextBox_;
    // Spent only by a message that has a box and somewhere to put its state; a plain message
    // before it leaves the setting pending.
    checkNextBox_ = false;
  }
  if (auto answer = Next()) {
    if (auto* result = std::get_if<MessageResult>(&*answer)) return *result;
  }
  return request.defaultButton.value_or(FirstButton(request.buttons));
}

std::optional<std::vector<std::string>> ScriptedPrompts::OpenFiles(
    const FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  if (auto answer = Next()) {
    if (auto* paths = std::get_if<std::vector<std::string>>(&*answer)) return *paths;
    // A single string serves as a selection of one file.
    if (auto* path = std::get_if<std::string>(&*answer)) return std::vector<std::string>{*path};
  }
  return std::nullopt;
}

std::optional<std::string> ScriptedPrompts::SaveFile(const FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  if (auto answer = Next()) {
    if (auto* path = std::get_if<std::string>(&*answer)) return *path;
  }
  return std::nullopt;
}

std::optional<double> ScriptedPrompts::EnterNumber(const NumberRequest& request) {
  numberRequests_.push_back(request);
  if (auto answer = Next()) {
    if (auto* value = std::get_if<double>(&*answer)) return *value;
  }
  return std::nullopt;
}

void ScriptedPrompts::Push(Answer answer) {
  answers_.push_back(std::move(answer));
}

MessageResult ConsolePrompts::ShowMessage(const MessageRequest& request) {
  ++shown_;
  std::string_view text = request.text;
  // Without its question the text ends in the blank line that set the question apart.
  if (!request.question.empty()) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  }
  // A request with only a question prints nothing, though it is still counted; one with neither
  // text nor question prints a bare line end.
  if (!text.empty() || request.question.empty()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  // defaultButton is not consulted: YesNo is answered Yes even when Enter would pick No.
  return FirstButton(request.buttons);
}

std::optional<std::vector<std::string>> ConsolePrompts::OpenFiles(const FileDialogRequest&) {
  return std::nullopt;
}

std::optional<std::string> ConsolePrompts::SaveFile(const FileDialogRequest&) {
  return std::nullopt;
}

std::optional<double> ConsolePrompts::EnterNumber(const NumberRequest&) {
  return std::nullopt;
}

}  // namespace korvanel
