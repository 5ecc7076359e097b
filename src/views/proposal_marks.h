// The proposals of a point on the image views: a ring round each proposed place, and its
// correlation when the mouse rests on it.
#pragma once

#include <QString>

class QPainter;
class QPointF;

namespace korvanel {

class CKorvanelDoc;
struct ImageViewPaintState;
struct Proposal;

// Rings round the shown proposals of the photograph `state` shows that can still be set.
void DrawProposals(QPainter& painter, const CKorvanelDoc& doc, const ImageViewPaintState& state);

// The shown proposal on photograph `image` nearest to `at` (image pixels) within `tolerance`,
// or null.
const Proposal* ProposalNear(const CKorvanelDoc& doc, int image, const QPointF& at,
                             double tolerance);

// "Proposed point 7, correlation 0.93: Enter accepts, Esc drops".
QString ProposalTip(const Proposal& proposal);

}  // namespace korvanel
