#include "views/image_view_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "views/image_view_geometry.h"
#include "views/proposal_marks.h"
#include "views/residual_overlay.h"
#include "views/row_bands.h"
#include "views/view_selection.h"

namespace korvanel {
namespace {

constexpr QRgb Opaque(unsigned rgb) {
  return 0xFF000000u | rgb;
}

bool Marked(const ImageViewPaintState& state, NumberSelection ViewSelection::*list, int number) {
  return state.selection != nullptr && (state.selection->*list).IsSelected(number);
}

// A solid rectangle straight into the frame's memory, clipped to it.
void FillRect(QImage& frame, int left, int top, int width, int height, QRgb colour) {
  const int x0 = std::max(left, 0), x1 = std::min(left + width, frame.width());
  const int y0 = std::max(top, 0), y1 = std::min(top + height, frame.height());
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
    std::fill(row + x0, row + x1, colour);
  }
}

// Beyond 2^52 doubles are no longer whole numbers; line ends are clamped there.
constexpr double kWholeLimit = 4503599627370496.0;

// A one-pixel line from a to b (both ends drawn) in the dot pattern of a dotted pen: one pixel
// in `dot`, two in `gap`, counted from a. The frame's memory is written directly, and only the
// steps that fall inside it are walked: dashing a long line through QPainter cost 20 ms per
// frame for 1000 lines, mostly for parts outside the window.
void DrawDottedLine(QImage& frame, QPointF a, QPointF b, QRgb dot, QRgb gap) {
  auto whole = [](double v) {
    return static_cast<std::int64_t>(std::clamp(v, -kWholeLimit, kWholeLimit));
  };
  const std::int64_t ax = whole(a.x()), ay = whole(a.y()), bx = whole(b.x()), by = whole(b.y());
  const std::int64_t w = frame.width(), h = frame.height();
  const bool steep = std::llabs(by - ay) > std::llabs(bx - ax);
  // Walk the major axis; the minor one follows by exact rational rounding.
  const std::int64_t major0 = steep ? ay : ax, major1 = steep ? by : bx;
  const std::int64_t minor0 = steep ? ax : ay, minor1 = steep ? bx : by;
  const std::int64_t majorSize = steep ? h : w, minorSize = steep ? w : h;
  const std::int64_t n = std::llabs(major1 - major0), m = std::llabs(minor1 - minor0);
  const std::int64_t stepMajor = major1 >= major0 ? 1 : -1, stepMinor = minor1 >= minor0 ? 1 : -1;
  std::int64_t first = stepMajor > 0 ? -major0 : major0 - (majorSize - 1);
  std::int64_t last = stepMajor > 0 ? majorSize - 1 - major0 : major0;
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, n);
  std::uint8_t* bits = frame.bits();
  const std::int64_t stride = frame.bytesPerLine();
  auto plot = [&](std::int64_t k, std::int64_t offset) {
    const std::int64_t minor = minor0 + stepMinor * offset;
    if (minor < 0 || minor >= minorSize) return;
    const std::int64_t major = major0 + stepMajor * k;
    const std::int64_t x = steep ? minor : major, y = steep ? major : minor;
    reinterpret_cast<QRgb*>(bits + y * stride)[x] = k % 3 == 0 ? dot : gap;
  };
  if (first > last) return;
  if (n == 0) {
    plot(0, 0);
    return;
  }
  if (n >= (std::int64_t{1} << 30) || m >= (std::int64_t{1} << 30)) {
    // Ends clamped far away: the exact quotient needs 128 bits.
    for (std::int64_t k = first; k <= last; ++k) {
      plot(k, static_cast<std::int64_t>((2 * static_cast<__int128>(k) * m + n) / (2 * n)));
    }
    return;
  }
  // The same quotient (2km + n) / 2n carried from step to step; m <= n, so it grows by at most
  // one per step.
  std::int64_t offset = (2 * first * m + n) / (2 * n);
  std::int64_t remainder = (2 * first * m + n) % (2 * n);
  for (std::int64_t k = first; k <= last; ++k) {
    plot(k, offset);
    remainder += 2 * m;
    if (remainder >= 2 * n) {
      remainder -= 2 * n;
      ++offset;
    }
  }
}

// Positions in window pixels of the points of one photograph.
class WindowMapping {
 public:
  WindowMapping(const CKorvanelDoc& doc, int image, const ImageViewPaintState& state)
      : cells_(doc.MarkRow(image)), state_(state) {}

  bool IsSet(int point) const {
    return point >= 1 && point <= static_cast<int>(cells_.size()) && cells_[point - 1].x != NOT_SET;
  }
  const ImagePoint& Cell(int point) const { return cells_[point - 1]; }
  QPointF At(int point) const {
    const ImagePoint& cell = Cell(point);
    return {ImageToContent(cell.x, state_.zoom) - state_.scrollX,
            ImageToContent(cell.y, state_.zoom) - state_.scrollY};
  }
  QPointF Map(double x, double y) const {
    return {ImageToContent(x, state_.zoom) - state_.scrollX,
            ImageToContent(y, state_.zoom) - state_.scrollY};
  }

 private:
  std::span<const ImagePoint> cells_;
  const ImageViewPaintState& state_;
};

// On how many photographs of the project each point number is set; index = point number.
std::vector<std::uint8_t> PhotographCounts(const CKorvanelDoc& doc) {
  std::vector<std::uint8_t> counts(static_cast<std::size_t>(doc.highestPointNumber) + 1, 0);
  for (int image = 1; image <= doc.imageCount; ++image) {
    const std::span<const ImagePoint> cells = doc.MarkRow(image);
    for (int p = 1; p <= static_cast<int>(cells.size()); ++p) {
      if (cells[p - 1].x != NOT_SET) ++counts[p];
    }
  }
  return counts;
}

void DrawEpipolarLines(QPainter& painter, const CKorvanelDoc& doc, int image,
                       const ImageViewPaintState& state, const WindowMapping& map) {
  painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!map.IsSet(p) || !Marked(state, &ViewSelection::points, p)) continue;
    int other = 0;
    for (int j = 1; j <= doc.imageCount && other == 0; ++j) {
      if (j != image && doc.IsPointSet(j, p)) other = j;
    }
    if (other == 0) continue;
    double slope = NOT_SET, intercept = NOT_SET;
    doc.EpipolarLine(p, other, image, slope, intercept);
    if (slope == NOT_SET || intercept == NOT_SET || !std::isfinite(slope) ||
        !std::isfinite(intercept)) {
      continue;
    }
    const double y2 = intercept + 10000.0 * slope;
    if (!std::isfinite(y2)) continue;
    painter.drawLine(QLineF(map.Map(0.0, intercept), map.Map(10000.0, y2)));
  }
}

void DrawLines(QImage& frame, const CKorvanelDoc& doc, const ImageViewPaintState& state,
               const WindowMapping& map) {
  for (int n = 1; n <= doc.lineCount; ++n) {
    const LineRecord& line = doc.lines[n - 1];
    if (!map.IsSet(line.pointA) || !map.IsSet(line.pointB)) continue;
    const bool selected = Marked(state, &ViewSelection::lines, n);
    DrawDottedLine(frame, map.At(line.pointA), map.At(line.pointB), Opaque(0xFFFFFF),
                   Opaque(selected ? kSelectedGapRgb : kGapRgb));
  }
}

// Outline and cross hatch are ORed into the photograph: white stays white, the black gaps leave
// the photograph as it is, red gaps tint it.
void DrawPolygons(QPainter& painter, const CKorvanelDoc& doc, int image,
                  const ImageViewPaintState& state, const WindowMapping& map) {
  const bool all = doc.settings.showAllPolygons != 0;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
  painter.setBrush(QBrush(Qt::white, Qt::DiagCrossPattern));
  painter.setBackgroundMode(Qt::OpaqueMode);
  for (int n = 1; n <= doc.polygonCount; ++n) {
    const PolygonRecord& polygon = doc.polygons[n - 1];
    if (polygon.image < 1 || polygon.image > doc.imageCount) continue;
    if (polygon.image != image && !all) continue;
    if (!std::all_of(polygon.corners.begin(), polygon.corners.end(),
                     [&](int corner) { return map.IsSet(corner); })) {
      continue;
    }
    QPolygonF corners;
    for (int corner : polygon.corners) corners << map.At(corner);
    const bool selected = Marked(state, &ViewSelection::polygons, n);
    painter.setBackground(QColor::fromRgb(Opaque(selected ? kSelectedGapRgb : kGapRgb)));
    painter.drawPolygon(corners);
  }
  painter.restore();
}

void DrawPoints(QImage& frame, QPainter& painter, const CKorvanelDoc& doc,
                const ImageViewPaintState& state, const WindowMapping& map,
                const std::vector<std::uint8_t>& counts) {
  const QRect window = frame.rect();
  const double arm = std::trunc((doc.settings.markerSize + 1.0) * 0.5);
  // Beyond a window's size an arm only costs time; a negative size draws the centre alone.
  const int e = arm > 100000.0 ? 100000 : (arm > 0.0 ? static_cast<int>(arm) : 0);
  const bool numbers = doc.settings.showPointNumbers != 0;
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  painter.setFont(font);
  const QFontMetrics metrics(font, painter.device());
  const QRect reach = window.adjusted(-e - 1, -e - 1, e + 1, e + 1);
  for (int p = 1; p <= doc.highestPointNumber; ++p) {
    if (!map.IsSet(p)) continue;
    const ImagePoint& cell = map.Cell(p);
    const int x = ImageToContentInt(cell.x, state.zoom) - state.scrollX;
    const int y = ImageToContentInt(cell.y, state.zoom) - state.scrollY;
    const bool visible = reach.contains(x, y);
    if (visible) {
      unsigned rgb = kSinglePointRgb;
      if (Marked(state, &ViewSelection::points, p) || p == doc.referencePoint) {
        rgb = kSelectedPointRgb;
      } else if (counts[p] >= 2) {
        rgb = kReferencedPointRgb;
      }
      FillRect(frame, x, y - e, 1, 2 * e + 1, Opaque(rgb));
      FillRect(frame, x - e, y, 2 * e + 1, 1, Opaque(rgb));
      if (cell.target) {
        // A found target's mark: the cross in a square, apart from a hand-made one.
        FillRect(frame, x - e, y - e, 2 * e + 1, 1, Opaque(rgb));
        FillRect(frame, x - e, y + e, 2 * e + 1, 1, Opaque(rgb));
        FillRect(frame, x - e, y - e, 1, 2 * e + 1, Opaque(rgb));
        FillRect(frame, x + e, y - e, 1, 2 * e + 1, Opaque(rgb));
      }
    }
    if (numbers && x + 2 < window.right() + 1 && y + 2 < window.bottom() + 1 &&
        x + 2 > window.left() - 200 && y + 2 > window.top() - 100) {
      const QString text = QString::number(p);
      const QRect box(x + 2, y + 2, metrics.horizontalAdvance(text), metrics.height());
      painter.fillRect(box, Qt::white);
      painter.setPen(Qt::black);
      painter.drawText(box.left(), box.top() + metrics.ascent(), text);
    }
  }
}

}  // namespace

namespace {

// One axis of bilinear sampling: the source pixel left of (or above) the window pixel's centre,
// its neighbour being the next one, and the neighbour's weight in 1/256. Beyond the outer pixel
// centres the weight pins to the edge pixel.
struct Taps {
  int first;
  int weight;
};

Taps BilinearTaps(double centre, int size) {
  if (size < 2) return {0, 0};
  const double u = centre - 0.5;
  const double base = std::floor(u);
  if (base < 0.0) return {0, 0};
  if (base >= size - 1.0) return {size - 2, 256};
  const int weight = static_cast<int>(std::lround((u - base) * 256.0));
  return {static_cast<int>(base), std::clamp(weight, 0, 256)};
}

// (a * (256 - w) + b * w + 128) / 256 for bytes a, b; the vector path below computes the same.
inline unsigned Mix(unsigned a, unsigned b, unsigned w) {
  return (a * (256u - w) + b * w + 128u) >> 8;
}

// One window pixel from the two source pixels at `top` and `top + 3`, and the same below.
inline QRgb SmoothPixel(const std::uint8_t* top, const std::uint8_t* bottom, unsigned wx,
                        unsigned wy, bool neighbour) {
  const int step = neighbour ? 3 : 0;
  unsigned rgb = 0;
  for (int k = 2; k >= 0; --k) {
    const unsigned left = Mix(top[k], bottom[k], wy);
    const unsigned right = Mix(top[k + step], bottom[k + step], wy);
    rgb = rgb << 8 | Mix(left, right, wx);
  }
  return Opaque(rgb);
}

void DrawPhotographSmooth(const RasterImage& photo, const SourceRect& source, QImage& frame) {
  const int w = frame.width(), h = frame.height();
  const double sw = std::max(source.width, 1), sh = std::max(source.height, 1);
  const QRgb grey = Opaque(kBeyondPhotographRgb);
  const int rowBytes = 3 * photo.width();
  const bool wide = photo.width() >= 2;
  // Which window pixels lie on the photograph follows the nearest-neighbour rule exactly, so the
  // grey border is where it is without smoothing. Offsets are bytes; -1 is beyond the photograph.
  const std::int64_t denominatorX = 2 * (static_cast<std::int64_t>(w) + 1);
  const std::int64_t denominatorY = 2 * (static_cast<std::int64_t>(h) + 1);
  std::vector<Taps> columns(static_cast<std::size_t>(w));
  for (int dx = 0; dx < w; ++dx) {
    const std::int64_t x =
        source.left + (2 * dx + 1) * static_cast<std::int64_t>(sw) / denominatorX;
    if (x < 0 || x >= photo.width()) {
      columns[dx] = {-1, 0};
      continue;
    }
    const Taps t = BilinearTaps(source.left + (dx + 0.5) * sw / (w + 1.0), photo.width());
    columns[dx] = {3 * t.first, t.weight};
  }
#ifdef __SSE2__
  // The horizontal weights of each column, for the left pixel's three lanes and the right's.
  struct alignas(16) Weights {
    std::int16_t lanes[8];
  };
  std::vector<Weights> weights(static_cast<std::size_t>(w));
  for (int dx = 0; dx < w; ++dx) {
    const auto ws = static_cast<std::int16_t>(columns[dx].weight);
    const auto vs = static_cast<std::int16_t>(256 - ws);
    weights[dx] = {{vs, vs, vs, ws, ws, ws, 0, 0}};
  }
#endif
  // Blending costs a few milliseconds per frame on one core; rows are independent.
  std::uint8_t* bits = frame.bits();
  const std::int64_t stride = frame.bytesPerLine();
  DrawInRowBands(h, 0, 4, 128, [&](int firstRow, int lastRow) {
    for (int dy = firstRow; dy <= lastRow; ++dy) {
      auto* out = reinterpret_cast<QRgb*>(bits + dy * stride);
      const std::int64_t y =
          source.top + (2 * dy + 1) * static_cast<std::int64_t>(sh) / denominatorY;
      if (y < 0 || y >= photo.height()) {
        std::fill(out, out + w, grey);
        continue;
      }
      const Taps rows = BilinearTaps(source.top + (dy + 0.5) * sh / (h + 1.0), photo.height());
      const std::uint8_t* top = photo.PixelAt(0, rows.first);
      const std::uint8_t* bottom = photo.PixelAt(0, photo.height() >= 2 ? rows.first + 1 : 0);
      const unsigned wy = static_cast<unsigned>(rows.weight);
#ifdef __SSE2__
      // Both neighbours of a row in one 8-byte load, widened to 16-bit lanes: the vertical blend,
      // then the horizontal one with the right pixel's lanes shifted onto the left's.
      const __m128i zero = _mm_setzero_si128();
      const __m128i half = _mm_set1_epi16(128);
      const __m128i vy = _mm_set1_epi16(static_cast<short>(256 - wy));
      const __m128i wyv = _mm_set1_epi16(static_cast<short>(wy));
#endif
      for (int dx = 0; dx < w; ++dx) {
        const Taps& c = columns[dx];
        if (c.first < 0) {
          out[dx] = grey;
          continue;
        }
        const unsigned wx = static_cast<unsigned>(c.weight);
#ifdef __SSE2__
        // Eight bytes from the left pixel stay inside the row.
        if (wide && c.first + 8 <= rowBytes) {
          std::int64_t a, b;
          std::memcpy(&a, top + c.first, 8);
          std::memcpy(&b, bottom + c.first, 8);
          const __m128i upper = _mm_unpacklo_epi8(_mm_cvtsi64_si128(a), zero);
          const __m128i lower = _mm_unpacklo_epi8(_mm_cvtsi64_si128(b), zero);
          const __m128i column = _mm_srli_epi16(
              _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(upper, vy), _mm_mullo_epi16(lower, wyv)),
                            half),
              8);
          const __m128i weighted = _mm_mullo_epi16(
              column, _mm_load_si128(reinterpret_cast<const __m128i*>(weights[dx].lanes)));
          const __m128i sum = _mm_srli_epi16(
              _mm_add_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 6)), half), 8);
          out[dx] = Opaque(static_cast<unsigned>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero))) &
                           0xFFFFFFu);
          continue;
        }
#endif
        out[dx] = SmoothPixel(top + c.first, bottom + c.first, wx, wy, wide);
      }
    }
  });
}

}  // namespace

void DrawPhotograph(const RasterImage& photo, int scrollX, int scrollY, double zoom, QImage& frame,
                    bool smooth) {
  const int w = frame.width(), h = frame.height();
  if (w <= 0 || h <= 0) return;
  const SourceRect source = VisibleSource(scrollX, scrollY, w, h, zoom);
  if (smooth) {
    DrawPhotographSmooth(photo, source, frame);
    return;
  }
  const std::int64_t sw = std::max(source.width, 1), sh = std::max(source.height, 1);
  const QRgb grey = Opaque(kBeyondPhotographRgb);

  // The destination is (w + 1) x (h + 1) content pixels; each window pixel samples the source
  // pixel under its centre.
  std::vector<int> columns(static_cast<std::size_t>(w));
  const std::int64_t denominatorX = 2 * (static_cast<std::int64_t>(w) + 1);
  for (int dx = 0; dx < w; ++dx) {
    const std::int64_t x = source.left + (2 * dx + 1) * sw / denominatorX;
    columns[dx] = x >= 0 && x < photo.width() ? static_cast<int>(3 * x) : -1;
  }
  const std::int64_t denominatorY = 2 * (static_cast<std::int64_t>(h) + 1);
  for (int dy = 0; dy < h; ++dy) {
    auto* out = reinterpret_cast<QRgb*>(frame.scanLine(dy));
    const std::int64_t y = source.top + (2 * dy + 1) * sh / denominatorY;
    if (y < 0 || y >= photo.height()) {
      std::fill(out, out + w, grey);
      continue;
    }
    const std::uint8_t* row = photo.PixelAt(0, static_cast<int>(y));
    for (int dx = 0; dx < w; ++dx) {
      const int offset = columns[dx];
      out[dx] = offset < 0 ? grey
                           : Opaque(static_cast<unsigned>(row[offset + 2]) << 16 |
                                    static_cast<unsigned>(row[offset + 1]) << 8 | row[offset]);
    }
  }
}

bool PaintImageView(CKorvanelDoc& doc, const ImageViewPaintState& state, QImage& frame) {
  doc.ComputeModelFrame();
  const int image = state.imageNumber;
  if (image < 1 || image > doc.imageCount || !doc.images[image - 1]) return false;
  const std::vector<std::uint8_t> counts = PhotographCounts(doc);
  // Below 100 % nearest-neighbour drops whole rows and columns and the photograph turns ragged;
  // from 100 % up every photograph pixel stays a sharp block for precise marking.
  const bool smooth = doc.settings.bilinearZoom != 0 && state.zoom < 1.0;
  DrawPhotograph(*doc.images[image - 1], state.scrollX, state.scrollY, state.zoom, frame, smooth);

  // Lines and markers are written straight into the frame; a painter draws the rest, and is
  // closed before each direct write.
  const WindowMapping map(doc, image, state);
  if (state.shiftDown) {
    QPainter painter(&frame);
    DrawEpipolarLines(painter, doc, image, state, map);
  }
  if (doc.settings.showLines != 0) DrawLines(frame, doc, state, map);
  if (doc.settings.showPolygons != 0) {
    QPainter painter(&frame);
    DrawPolygons(painter, doc, image, state, map);
  }
  if (doc.settings.showResidual != 0) {
    QPainter painter(&frame);
    DrawResidualVectors(painter, doc, state);
  }
  if (doc.settings.showPoints != 0) {
    QPainter painter(&frame);
    DrawPoints(frame, painter, doc, state, map, counts);
    DrawProposals(painter, doc, state);
  }
  // Last: a length asked for must not hide under the markers of a short line's ends.
  if (doc.settings.showLineLengths != 0) {
    QPainter painter(&frame);
    DrawLineLengths(painter, doc, state);
  }
  return true;
}

}  // namespace korvanel
