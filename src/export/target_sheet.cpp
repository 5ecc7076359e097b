#include "export/target_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/records.h"

namespace korvanel {
namespace {

constexpr double kMarginMm = 12.0;
constexpr double kGutterMm = 6.0;  // between cards, where the crop marks are
constexpr double kCropMarkMm = 3.0;
constexpr double kLabelMm = 3.0;  // capital height of a card's point number

std::string Millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

class Layout {
 public:
  explicit Layout(const TargetSheetRequest& request)
      : request_(request),
        cell_(request.sizeMm / request.dictionary.Cells()),
        // The white around a marker that a detector needs to see its border: two cells, and
        // never less than 3 mm.
        quiet_(std::max(2.0 * cell_, 3.0)),
        cardWidth_(request.sizeMm + 2.0 * quiet_),
        cardHeight_(request.sizeMm + 2.0 * quiet_ + kLabelMm + 2.0) {}

  bool Fits() const {
    return cardWidth_ <= TargetSheet::kPageWidthMm - 2 * kMarginMm &&
           cardHeight_ <= TargetSheet::kPageHeightMm - 2 * kMarginMm - kHeadingMm;
  }

  TargetSheet Build() {
    TargetSheet sheet;
    const double left = kMarginMm, right = TargetSheet::kPageWidthMm - kMarginMm;
    const double bottom = TargetSheet::kPageHeightMm - kMarginMm;
    int id = request_.firstId;
    SheetPage* page = NewPage(sheet);
    double top = kMarginMm + kHeadingMm;
    // The scale bar: the first two markers on one long card, as far apart as the page allows
    // in whole millimetres.
    if (request_.lastId > request_.firstId) {
      const double width = right - left;
      const double distance = std::floor(width - 2.0 * quiet_ - request_.sizeMm);
      if (distance >= request_.sizeMm + 2.0 * quiet_) {
        const double y = top + quiet_;
        const double xa = left + quiet_;
        const double xb = xa + distance;
        page->markers.push_back(Marker(id, xa, y));
        page->markers.push_back(Marker(id + 1, xb, y));
        const double centreY = y + request_.sizeMm / 2.0;
        // Half a millimetre clear of the margins, the pen's width included.
        const double from = xa + request_.sizeMm + quiet_ + 0.5, to = xb - quiet_ - 0.5;
        page->lines.push_back({from, centreY, to, centreY, 0.3});
        page->lines.push_back({from, centreY - 2.0, from, centreY + 2.0, 0.3});
        page->lines.push_back({to, centreY - 2.0, to, centreY + 2.0, 0.3});
        sheet.scalePointA = request_.firstPoint + id;
        sheet.scalePointB = request_.firstPoint + id + 1;
        sheet.scaleDistanceMm = distance;
        // Below the line, level with the point numbers: clear of both markers' margins.
        page->texts.push_back({from + 1.0, LabelBaseline(y), kLabelMm,
                               std::to_string(sheet.scalePointA) + " - " +
                                   std::to_string(sheet.scalePointB) + ": " +
                                   Millimetres(distance) + " mm"});
        Label(*page, id, xa, y);
        Label(*page, id + 1, xb, y);
        CropMarks(*page, left, top, width, cardHeight_);
        top += cardHeight_ + kGutterMm;
        id += 2;
      }
    }
    const int columns =
        std::max(1, static_cast<int>((right - left + kGutterMm) / (cardWidth_ + kGutterMm)));
    int column = 0;
    for (; id <= request_.lastId; ++id) {
      if (top + cardHeight_ > bottom) {
        page = NewPage(sheet);
        top = kMarginMm + kHeadingMm;
        column = 0;
      }
      const double x = left + column * (cardWidth_ + kGutterMm);
      page->markers.push_back(Marker(id, x + quiet_, top + quiet_));
      Label(*page, id, x + quiet_, top + quiet_);
      CropMarks(*page, x, top, cardWidth_, cardHeight_);
      if (++column == columns) {
        column = 0;
        top += cardHeight_ + kGutterMm;
      }
    }
    return sheet;
  }

 private:
  static constexpr double kHeadingMm = 10.0;

  SheetPage* NewPage(TargetSheet& sheet) {
    sheet.pages.emplace_back();
    SheetPage& page = sheet.pages.back();
    char size[32];
    std::snprintf(size, sizeof size, "%g", request_.sizeMm);
    page.texts.push_back({kMarginMm, kMarginMm + 3.0, 3.0,
                          request_.dictionary.name + ", " + size + " mm: print at 100 %, page " +
                              std::to_string(sheet.pages.size())});
    return &page;
  }

  SheetMarker Marker(int id, double x, double y) const {
    SheetMarker marker;
    marker.id = id;
    marker.point = request_.firstPoint + id;
    marker.x = x;
    marker.y = y;
    marker.sizeMm = request_.sizeMm;
    marker.cellsPerSide = request_.dictionary.Cells();
    marker.cells = MarkerCells(request_.dictionary, id);
    return marker;
  }

  // Of the line of text below the white margin of a marker whose top is at y.
  double LabelBaseline(double y) const { return y + request_.sizeMm + quiet_ + kLabelMm + 0.5; }

  // The point number below the marker's white margin.
  void Label(SheetPage& page, int id, double x, double y) const {
    page.texts.push_back({x, LabelBaseline(y), kLabelMm, std::to_string(request_.firstPoint + id)});
  }

  // At each corner of the card, two short lines in the gutter along its edges.
  static void CropMarks(SheetPage& page, double x, double y, double width, double height) {
    const double gap = 0.5, reach = std::min(kCropMarkMm, kGutterMm / 2.0 - 0.2);
    for (const double cx : {x, x + width}) {
      for (const double cy : {y, y + height}) {
        const double sx = cx == x ? -1.0 : 1.0, sy = cy == y ? -1.0 : 1.0;
        page.lines.push_back({cx + sx * gap, cy, cx + sx * (gap + reach), cy, 0.15});
        page.lines.push_back({cx, cy + sy * gap, cx, cy + sy * (gap + reach), 0.15});
      }
    }
  }

  const TargetSheetRequest& request_;
  double cell_, quiet_, cardWidth_, cardHeight_;
};

}  // namespace

std::optional<TargetSheet> LayOutTargetSheet(const TargetSheetRequest& request, std::string& why) {
  const TargetDictionary& d = request.dictionary;
  if (request.firstId < 0 || request.lastId >= d.markerCount || request.firstId > request.lastId) {
    why = "the ids must lie within 0 .. " + std::to_string(d.markerCount - 1) + " of " + d.name +
          ", the first not above the last";
    return std::nullopt;
  }
  if (!(request.sizeMm >= 5.0)) {
    why = "a marker must be at least 5 mm";
    return std::nullopt;
  }
  if (request.firstPoint < 1 ||
      static_cast<long long>(request.firstPoint) + request.lastId > MAX_POINT_NUMBER) {
    why = "the point numbers must lie within 1 .. " + std::to_string(MAX_POINT_NUMBER);
    return std::nullopt;
  }
  Layout layout(request);
  if (!layout.Fits()) {
    why = "markers of " + Millimetres(request.sizeMm) + " mm do not fit on an A4 page";
    return std::nullopt;
  }
  return layout.Build();
}

}  // namespace korvanel
