// What a document asks of the windows around it: new child windows, tiling, activation.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/document.h"

namespace korvanel {

class Document;

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Opens a new child window with a view of that kind on the document and gives it its initial
  // update. Returns false when no window can be created.
  virtual bool OpenWindow(Document& document, ViewKind kind) = 0;
  virtual void TileWindows() = 0;
  // Brings the window of photograph `image` (1-based) of the document to the front.
  virtual void ActivateImageWindow(Document& document, int image) = 0;
  // Brings the document's first window to the front.
  virtual void ActivateWindowOf(Document& document) = 0;
  // Closes every window of the document without a question; its views leave it.
  virtual void CloseWindowsOf(Document& document) = 0;
};

// Keeps plain view objects for the batch tool and the tests. The factory makes the view objects
// (the model layer knows the concrete image view), so this host stays below it.
class HeadlessWindowHost : public WindowHost {
 public:
  using ViewFactory = std::function<std::unique_ptr<View>(ViewKind)>;

  explicit HeadlessWindowHost(ViewFactory factory = {}) : factory_(std::move(factory)) {}
  ~HeadlessWindowHost() override;

  void SetFactory(ViewFactory factory) { factory_ = std::move(factory); }
  // The next `count` OpenWindow calls fail, as when the system has no resources left.
  void FailNextOpens(int count) { failingOpens_ = count; }

  bool OpenWindow(Document& document, ViewKind kind) override;
  void TileWindows() override { ++tileCount_; }
  void ActivateImageWindow(Document&, int image) override { activated_.push_back(image); }
  // There is no front: nothing to do.
  void ActivateWindowOf(Document&) override {}
  void CloseWindowsOf(Document& document) override;

  // Closes one window: its view leaves the document (the view-list hook runs) and is destroyed.
  void CloseWindow(View* view);
  void CloseAll();
  std::vector<View*> views() const;
  int tileCount() const { return tileCount_; }
  const std::vector<int>& activated() const { return activated_; }

 private:
  ViewFactory factory_;
  std::vector<std::unique_ptr<View>> views_;
  int failingOpens_ = 0;
  int tileCount_ = 0;
  std::vector<int> activated_;
};

}  // namespace korvanel
