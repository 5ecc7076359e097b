// The 3D viewer window: shows the solved model through the software renderer and turns, zooms
// and toggles it with the keyboard and left-button drags, redrawing synchronously after every
// step so that a held key rotates continuously.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "framework/document.h"
#include "views/render3d.h"

namespace korvanel {

class CKorvanelDoc;

class C3DView : public QWidget, public View {
  Q_OBJECT

 public:
  explicit C3DView(QWidget* parent = nullptr);
  ~C3DView() override;

  CKorvanelDoc* GetDocument() const;
  ViewerCamera& camera() { return camera_; }
  const ViewerCamera& camera() const { return camera_; }

  // Renders now and puts the picture on the screen at once.
  void Redraw();
  // The window's picture as last drawn, in device pixels (twice the window's size on a screen
  // scaled by 2); rendered first when the window has not drawn yet.
  QImage Picture();
  // What the window says over the picture: where the model comes from while there is none.
  QString Notice() const;
  // How many times the model was rendered, for the tests of synchronous redrawing.
  int renderCount() const { return renderCount_; }

  void OnUpdate(View* sender, long hint) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Each notch forward moves the eye nearer as Page Up does, backward farther as Page Down.
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // Renders the client area; false after the out-of-memory message, the old picture kept.
  bool Render();
  QSize DevicePixels() const;

  ViewerCamera camera_;
  ViewerSurface scratch_;  // the draw in progress
  ViewerSurface shown_;    // the picture on the screen
  bool fresh_ = false;     // shown_ was rendered for the next paint already
  bool reporting_ = false;
  int renderCount_ = 0;
  int wheelRemainder_ = 0;  // angle below a whole notch, from fine-grained wheels
};

// The view a 3D viewer window holds; the window host shows it in a new child frame and attaches
// it to the project. Throws std::bad_alloc when memory runs out.
std::unique_ptr<C3DView> Make3DView(QWidget* parent = nullptr);

}  // namespace korvanel
