/*
 * Draws proposals and finds the one under a position, with the same filter in both loops, so a
 * proposal without a ring cannot be hit. Drawing converts to zoomed, scrolled window pixels, while
 * the search stays in image pixels, so its caller must convert both the position and the
 * tolerance.
 */
#include "views/proposal_marks.h"

#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include "model/korvanel_doc.h"
#include "model/point_proposals.h"
#include "views/image_view_painter.h"

namespace korvanel {

// The ring's radius follows the marker size but not the zoom: size 10 gives 8, and size 0 gives 3,
// raised to 4.
void DrawProposals(QPainter& painter, const CKorvanelDoc& doc, const ImageViewPaintState& state) {
  // A ring, not a cross: a proposal is not yet a mark, and the pixels at its centre stay visible.
  const double radius = std::clamp(doc.settings.markerSize * 0.5 + 3.0, 4.0, 100.0);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor::fromRgb(kProposedPointRgb), 2));
  painter.setBrush(Qt::NoBrush);
  for (const Proposal& proposal : doc.proposals) {
    if (proposal.photograph != state.imageNumber || !CanAcceptProposal(doc, proposal)) continue;
    const int x = ImageToContentInt(proposal.match.position.x, state.zoom) - state.scrollX;
    const int y = ImageToContentInt(proposal.match.position.y, state.zoom) - state.scrollY;
    painter.drawEllipse(QPointF(x, y), radius, radius);
    painter.drawPoint(x, y);
  }
}

const Proposal* ProposalNear(const CKorvanelDoc& doc, int image, const QPointF& at,
                             double tolerance) {
  const Proposal* nearest = nullptr;
  double best = tolerance;
  for (const Proposal& proposal : doc.proposals) {
    if (proposal.photograph != image || !CanAcceptProposal(doc, proposal)) continue;
    const double d =
        std::hypot(proposal.match.position.x - at.x(), proposal.match.position.y - at.y());
    // Starting from the tolerance makes it inclusive, and a tie goes to the later proposal, whose
    // ring is drawn on top: distances 5, 3, 3 within 5 choose the third.
    if (d <= best) {
      best = d;
      nearest = &proposal;
    }
  }
  // Points into the document's own list, so use it before that list changes.
  return nearest;
}

QString ProposalTip(const Proposal& proposal) {
  return QStringLiteral("Proposed point %1, correlation %2: Enter accepts, Esc drops")
      .arg(proposal.point)
      .arg(proposal.match.correlation, 0, 'f', 2);
}

}  // namespace korvanel
