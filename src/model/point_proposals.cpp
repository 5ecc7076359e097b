/*
 * Copies a project's images, cameras, marks and world points into a scene for the matcher, and
 * turns the matcher's proposals back into marks. A scene is a snapshot of the marks, but it
 * borrows the images by raw pointer, so the document has to keep them while the scene is in use.
 * Proposals pass CanAcceptProposal when they are shown and again when they are set, because marks
 * may have changed in between.
 */
#include "model/point_proposals.h"

#include <cmath>

#include "framework/project_text.h"
#include "image/raster_image.h"
#include "model/korvanel_doc.h"

namespace korvanel {

ProposalScene ProposalSceneOf(const CKorvanelDoc& doc) {
  ProposalScene scene;
  const int points = doc.GetHighestPointNumber();
  scene.photographs.resize(doc.imageCount);
  for (int i = 1; i <= doc.imageCount; ++i) {
    ProposalScene::Photograph& photo = scene.photographs[i - 1];
    photo.image = doc.images[i - 1].get();
    photo.camera = doc.cameras[i - 1];
    // Every photograph gets a cell for each point number, so a mark row shorter than that leaves
    // its last cells at NOT_SET.
    photo.marks.assign(points, PixelPosition{NOT_SET, NOT_SET});
    const std::span<const ImagePoint> row = doc.MarkRow(i);
    for (std::size_t k = 0; k < row.size() && k < photo.marks.size(); ++k) {
      photo.marks[k] = {row[k].x, row[k].y};
    }
  }
  scene.worldPoints.resize(points);
  for (int p = 1; p <= points; ++p) {
    // Coordinates go over as stored, in the solver frame, without the Z flip of the model frame.
    if (!doc.IsWorldPointSet(p)) continue;
    const WorldPoint& w = doc.worldPoints[p - 1];
    scene.worldPoints[p - 1] = Point3{w.x, w.y, w.z};
  }
  return scene;
}

std::vector<Proposal> ProposeForPoint(const CKorvanelDoc& doc, const ProposalScene& scene,
                                      int point, const MatchSettings& settings) {
  std::vector<Proposal> proposals;
  bool markedSomewhere = false;
  for (int i = 1; i <= doc.imageCount; ++i) markedSomewhere |= doc.IsPointSet(i, point);
  if (!markedSomewhere) return proposals;
  for (int i = 1; i <= doc.imageCount; ++i) {
    // Rejected proposals are pushed too; the callers filter them with CanAcceptProposal.
    if (!doc.IsPointSet(i, point)) proposals.push_back(ProposePoint(scene, point, i, settings));
  }
  return proposals;
}

std::optional<PixelPosition> RefinedClick(const CKorvanelDoc& doc, int image, int point, double x,
                                          double y) {
  if (image < 1 || image > doc.imageCount || point < 1 || point > doc.GetHighestPointNumber()) {
    return std::nullopt;
  }
  Proposal refined = RefineClick(ProposalSceneOf(doc), point, image, {x, y}, kRefineRadius);
  // This also refuses a cell that is already marked, in which case the click stays where it was.
  if (!CanAcceptProposal(doc, refined)) return std::nullopt;
  return refined.match.position;
}

std::string RefinedClickNote(int point, double distance) {
  std::string note = "Moved ";
  AppendFixed(note, distance, 1);
  note += " px to where point ";
  AppendInt(note, point);
  note += " fits best. ";
  return note;
}

bool CanAcceptProposal(const CKorvanelDoc& doc, const Proposal& proposal) {
  const int i = proposal.photograph;
  // The range tests come first because IsPointSet and the images index below rely on them.
  if (!proposal.match.accepted || i < 1 || i > doc.imageCount || proposal.point < 1 ||
      proposal.point > MAX_POINT_NUMBER || doc.IsPointSet(i, proposal.point)) {
    return false;
  }
  const RasterImage* image = doc.images[i - 1].get();
  const PixelPosition& at = proposal.match.position;
  // The right and bottom edges are exclusive: in an image 4000 wide, x = 3999.9 passes and 4000.0
  // does not.
  return image != nullptr && std::isfinite(at.x) && std::isfinite(at.y) && at.x >= 0.0 &&
         at.y >= 0.0 && at.x < image->width() && at.y < image->height();
}

int AcceptProposals(CKorvanelDoc& doc, std::span<const Proposal> proposals) {
  // Edits of an action still open stay out of this one.
  doc.EndUserAction();
  int set = 0;
  for (const Proposal& proposal : proposals) {
    // Tested just before each set, so of two proposals for one cell the second is refused once the
    // first has marked it.
    if (!CanAcceptProposal(doc, proposal)) continue;
    doc.SetPoint(proposal.photograph, proposal.point, proposal.match.position.x,
                 proposal.match.position.y);
    ++set;
  }
  if (set > 0) doc.EndUserAction();
  return set;
}

void ShowProposals(CKorvanelDoc& doc, int point) {
  // Cleared before the setting is looked at, so that proposals of the previous point never linger.
  doc.proposals.clear();
  if (doc.settings.proposePoints == 0) return;
  for (const Proposal& proposal : ProposeForPoint(doc, ProposalSceneOf(doc), point)) {
    if (CanAcceptProposal(doc, proposal)) doc.proposals.push_back(proposal);
  }
}

int AcceptShownProposals(CKorvanelDoc& doc) {
  // Moved into a local first: the span handed to AcceptProposals must not refer to a list that
  // changes while marks are being set.
  const std::vector<Proposal> shown = std::move(doc.proposals);
  doc.proposals.clear();
  return AcceptProposals(doc, shown);
}

std::string AcceptedNote(int count, int point) {
  std::string note;
  AppendInt(note, count);
  note += count == 1 ? " proposed mark of point " : " proposed marks of point ";
  AppendInt(note, point);
  note += " accepted";
  return note;
}

}  // namespace korvanel
