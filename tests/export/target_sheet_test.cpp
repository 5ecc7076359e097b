/*
 * Lays out sheets of printable markers through LayOutTargetSheet and checks the geometry in
 * millimetres, without drawing anything. One test walks the markers, lines and texts of each page
 * and looks for collisions, another measures the scale bar against the two markers it refers to,
 * and the last expects a refusal with a reason. Each layout starts from a fresh or adjusted
 * TargetSheetRequest, and `why` carries the message when no sheet comes back.
 */
#include "export/target_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace korvanel {
namespace {

// Comparisons are strict, so boxes that only share an edge do not overlap: {0, 0, 10, 10} and {10,
// 0, 20, 10} are clear of each other because 10 < 10 is false.
struct Box {
  double x0, y0, x1, y1;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Holds(double x, double y) const { return x > x0 && x < x1 && y > y0 && y < y1; }
};

// Every id once, within the page's margins, each marker's white margin (two cells, at least
// 3 mm) clear of the other markers, of every line and of where every text starts.
TEST(TargetSheet, MarkersKeepTheirWhiteMarginsOnThePage) {
  struct Case {
    const char* dictionary;
    int first, last;
    double size;
  };
  for (const Case c : {Case{"4X4_50", 0, 49, 20.0}, Case{"6X6_250", 10, 12, 60.0},
                       Case{"APRILTAG_36H11", 0, 0, 30.0}, Case{"ARUCO_ORIGINAL", 3, 40, 12.5}}) {
    SCOPED_TRACE(c.dictionary);
    TargetSheetRequest request;
    request.dictionary = *FindTargetDictionary(c.dictionary);
    request.firstId = c.first;
    request.lastId = c.last;
    request.sizeMm = c.size;
    std::string why;
    const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
    ASSERT_TRUE(sheet.has_value()) << why;
    std::map<int, int> seen;
    for (const SheetPage& page : sheet->pages) {
      for (const SheetMarker& m : page.markers) {
        ++seen[m.id];
        // Point numbers follow the id itself, not its place in the range: first point 200 and id 4
        // give 204.
        EXPECT_EQ(m.point, request.firstPoint + m.id);
        EXPECT_EQ(m.cells, MarkerCells(request.dictionary, m.id));
        // The 3 mm floor takes over once a cell is under 1.5 mm. Taking off 1e-9 keeps rounding
        // from failing a layout that fits exactly.
        const double quiet = std::max(2.0 * c.size / request.dictionary.Cells(), 3.0) - 1e-9;
        const Box margin{m.x - quiet, m.y - quiet, m.x + m.sizeMm + quiet, m.y + m.sizeMm + quiet};
        EXPECT_GE(margin.x0, 0.0);
        EXPECT_LE(margin.x1, TargetSheet::kPageWidthMm);
        // The upper limit applies to the marker's own edge, the lower one to its white margin as
        // well.
        EXPECT_GE(m.y, 12.0);
        EXPECT_LE(margin.y1, TargetSheet::kPageHeightMm - 12.0);
        for (const SheetMarker& o : page.markers) {
          // Identity is by address, so a second marker with the same id is still compared.
          if (&o == &m) continue;
          EXPECT_FALSE(margin.Overlaps({o.x, o.y, o.x + o.sizeMm, o.y + o.sizeMm}));
        }
        for (const SheetLine& l : page.lines) {
          // Ends may come in either order, and the stroke adds half its width on every side.
          const Box line{std::min(l.x1, l.x2) - l.widthMm / 2, std::min(l.y1, l.y2) - l.widthMm / 2,
                         std::max(l.x1, l.x2) + l.widthMm / 2,
                         std::max(l.y1, l.y2) + l.widthMm / 2};
          EXPECT_FALSE(margin.Overlaps(line)) << "a line by marker " << m.id;
        }
        for (const SheetText& t : page.texts) {
          EXPECT_FALSE(margin.Holds(t.x, t.y) || margin.Holds(t.x, t.y - t.heightMm))
              << t.text << " by marker " << m.id;
        }
      }
    }
    // Indexing adds a missing id with count 0, so after this loop the size check can only fail on
    // ids outside the range.
    for (int id = c.first; id <= c.last; ++id) EXPECT_EQ(seen[id], 1) << id;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.last - c.first + 1));
  }
}

// The written distance is the one between the two markers' centres, in whole millimetres.
TEST(TargetSheet, TheScaleBarsDistanceIsBetweenItsMarkersCentres) {
  TargetSheetRequest request;
  request.firstId = 4;
  request.lastId = 9;
  request.sizeMm = 27.3;
  request.firstPoint = 200;
  std::string why;
  const std::optional<TargetSheet> sheet = LayOutTargetSheet(request, why);
  ASSERT_TRUE(sheet.has_value()) << why;
  EXPECT_EQ(sheet->scalePointA, 204);
  EXPECT_EQ(sheet->scalePointB, 205);
  EXPECT_EQ(sheet->scaleDistanceMm, std::floor(sheet->scaleDistanceMm));
  EXPECT_GT(sheet->scaleDistanceMm, 100.0);
  const SheetMarker& a = sheet->pages[0].markers[0];
  const SheetMarker& b = sheet->pages[0].markers[1];
  EXPECT_EQ(a.point, 204);
  EXPECT_EQ(b.point, 205);
  // Both markers have the same size, so the distance between their corners equals that between
  // their centres.
  EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), sheet->scaleDistanceMm, 1e-9);
  const std::string written = std::to_string(static_cast<int>(sheet->scaleDistanceMm)) + " mm";
  bool shown = false;
  for (const SheetText& t : sheet->pages[0].texts)
    shown |= t.text.find(written) != std::string::npos;
  EXPECT_TRUE(shown);

  request.lastId = 4;  // one marker: no bar
  EXPECT_EQ(LayOutTargetSheet(request, why)->scaleDistanceMm, 0.0);
}

TEST(TargetSheet, WhatCannotBePrintedSaysWhy) {
  struct Case {
    int first, last;
    double size;
    int firstPoint;
  };
  // The last case would give id 3 the point number 4998 + 3 = 5001.
  for (const Case c :
       {Case{-1, 3, 30, 1}, Case{3, 2, 30, 1}, Case{0, 50, 30, 1}, Case{0, 3, 4.9, 1},
        Case{0, 3, 190, 1}, Case{0, 3, 30, 0}, Case{0, 3, 30, 4998}}) {
    TargetSheetRequest request;
    request.firstId = c.first;
    request.lastId = c.last;
    request.sizeMm = c.size;
    request.firstPoint = c.firstPoint;
    std::string why;
    EXPECT_FALSE(LayOutTargetSheet(request, why).has_value()) << c.first << "-" << c.last;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace korvanel
