// The editing tools' side of an image view: the view forwards its mouse and key events here after
// its own handling (scroll bars, the Shift and Ctrl state) and paints the tool's overlay (rubber
// bands) over each frame. Without a tool the view only displays.
#pragma once

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace korvanel {

class CKorvanelView;

class ImageViewTool {
 public:
  virtual ~ImageViewTool() = default;

  // Each returns true when it used the event.
  virtual bool MousePress(CKorvanelView& /*view*/, QMouseEvent& /*event*/) { return false; }
  virtual bool MouseMove(CKorvanelView& /*view*/, QMouseEvent& /*event*/) { return false; }
  virtual bool MouseRelease(CKorvanelView& /*view*/, QMouseEvent& /*event*/) { return false; }
  virtual bool MouseDoubleClick(CKorvanelView& /*view*/, QMouseEvent& /*event*/) { return false; }
  virtual bool KeyPress(CKorvanelView& /*view*/, QKeyEvent& /*event*/) { return false; }
  virtual bool KeyRelease(CKorvanelView& /*view*/, QKeyEvent& /*event*/) { return false; }
  virtual void FocusLost(CKorvanelView& /*view*/) {}
  // The view's tool state was reset (a tool command): whatever the tool shows or holds goes.
  virtual void Reset(CKorvanelView& /*view*/) {}
  // The project's line or polygon numbers shifted: what the tool holds by number goes.
  virtual void NumbersShifted(CKorvanelView& /*view*/) {}

  // Drawn in window pixels after the photograph and the project's marks.
  virtual void PaintOverlay(CKorvanelView& /*view*/, QPainter& /*painter*/) {}
};

}  // namespace korvanel
