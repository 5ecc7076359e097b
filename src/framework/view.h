// A window's view of a document. Views read the document and redraw from it; the frame around a
// view (a child window in the application, a plain record headless) carries its title.
#pragma once

#include <string>

#include "framework/command_target.h"

namespace korvanel {

class Document;

enum class ViewKind { Image, Table, ThreeD };

class Frame {
 public:
  virtual ~Frame() = default;
  virtual void SetTitle(const std::string& title) = 0;
};

class View : public CommandTarget {
 public:
  explicit View(ViewKind kind) : kind_(kind) {}
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  ViewKind kind() const { return kind_; }
  Document* GetDocument() const { return document_; }

  // First drawing after the view joined its document and frame.
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
  // The document changed; hint 0 means redraw everything.
  virtual void OnUpdate(View* /*sender*/, long /*hint*/) {}

  void SetFrame(Frame* frame) { frame_ = frame; }
  void SetFrameTitle(const std::string& title);
  const std::string& frameTitle() const { return frameTitle_; }

 private:
  friend class Document;

  ViewKind kind_;
  Document* document_ = nullptr;
  Frame* frame_ = nullptr;
  std::string frameTitle_;
};

}  // namespace korvanel
