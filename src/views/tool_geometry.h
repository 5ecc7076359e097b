// The figures of the editing tools that need no window: the snap tolerance, the rectangles a
// point edit repaints, and the digit of a key on the digit row. Rectangles are QRects (inclusive
// right and bottom); the formulas below give exclusive right and bottom edges, as window
// rectangles do, and are converted once here.
#pragma once

#include <QPoint>
#include <QRect>
#include <span>

namespace korvanel {

// Snap tolerance in image pixels: a point, line or polygon is hit when its distance is strictly
// less. NaN or a non-positive value hits nothing.
double SnapTolerance(double snapDistance, double zoom);

// What the point tool repaints around a new marker at window position m, with room for the label:
//   (trunc(mx - s/2 + 0.5) - 25, trunc(my - s/2 + 0.5) - 25) .. (trunc(mx + (s+1)/2) + 50, ...)
QRect NewPointRepaintRect(QPoint m, double markerSize);

// What a point drag repaints for one step of the mouse from `last` to `m`:
//   (min(mx, lastX) - e - 2, min(my, lastY) - e - 2) .. (max(mx, lastX) + e + 40, max(...) + e +
//   20)
// with e = trunc((s + 1) / 2), grown to hold `neighbours` (the other ends of the point's lines and
// the corners of its polygons, window pixels), then by one pixel on every side.
QRect DragRepaintRect(QPoint last, QPoint m, double markerSize, std::span<const QPoint> neighbours);

// The photograph a digit key asks for before Shift and Ctrl add 10 and 20: 1 .. 9, and 10 for 0;
// 0 for any other key. The digit row is read from the X11 key code (10 .. 19 for 1 .. 0) when
// there is one, because Shift turns the digits into layout-dependent symbols; without a scan code
// (offscreen, tests) the key itself. Keypad digits are not photographs.
int DigitKeyPhotograph(int qtKey, unsigned nativeScanCode, bool keypad);

}  // namespace korvanel
