// The document windows inside the main window's MDI area: one CChildFrame per view, made by a
// factory per view kind (image views here; table and 3D views register theirs).
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/window_host.h"

class QMdiArea;
class QWidget;

namespace korvanel {

class CChildFrame;

class QtWindowHost : public WindowHost {
 public:
  // The view object and the widget that shows it (the same object for the views of this program).
  struct NewView {
    View* view = nullptr;
    QWidget* widget = nullptr;
  };
  using ViewFactory = std::function<NewView()>;

  explicit QtWindowHost(QMdiArea& area);
  ~QtWindowHost() override;

  void SetViewFactory(ViewKind kind, ViewFactory factory);
  bool HasViewFactory(ViewKind kind) const;
  // Runs for every new frame before it is shown (the application connects its signals).
  void SetFrameCreated(std::function<void(CChildFrame&)> created) {
    frameCreated_ = std::move(created);
  }
  void SetCloseHandler(std::function<void(CChildFrame&)> handler) {
    closeHandler_ = std::move(handler);
  }

  bool OpenWindow(Document& document, ViewKind kind) override;
  // Window > Tile: the windows that are not minimised, active one first, on the tile grid.
  void TileWindows() override;
  void ActivateImageWindow(Document& document, int image) override;
  void ActivateWindowOf(Document& document) override;
  // Every frame of the document goes as DestroyFrame lets one go.
  void CloseWindowsOf(Document& document) override;

  // The frame leaves the MDI area at once (its view leaves the document, so the view list and
  // titles follow) and is deleted when control returns to the event loop, since the close may
  // come from one of its own handlers.
  void DestroyFrame(CChildFrame& frame);
  // Titles name each project by its file; where two open projects have files of one name, the
  // titles add the folder.
  void LabelProjects();
  void ActivateFrame(CChildFrame& frame);

  CChildFrame* ActiveFrame() const;
  View* ActiveView() const;
  CChildFrame* FrameOf(const View* view) const;
  // In stacking order, the active (top) window first.
  std::vector<CChildFrame*> Frames() const;
  QMdiArea& area() const { return area_; }

 private:
  void FitFrameToView(CChildFrame& frame, const QWidget& widget);

  QMdiArea& area_;
  std::map<ViewKind, ViewFactory> factories_;
  std::function<void(CChildFrame&)> frameCreated_;
  std::function<void(CChildFrame&)> closeHandler_;
};

}  // namespace korvanel
