#include "model/target_marks.h"

#include <algorithm>

#include "image/raster_image.h"
#include "model/korvanel_doc.h"
#include "solver/worker_pool.h"

namespace korvanel {

std::vector<TargetFindings> SearchPhotographs(const CKorvanelDoc& doc, const TargetSearch& search,
                                              int threads, SearchProgress* progress) {
  const int count = doc.imageCount;
  std::vector<TargetFindings> findings(count);
  WorkerPool pool(std::clamp(threads, 1, std::max(count, 1)));
  // Each photograph is its own task and its findings its own slot: the same project gives the
  // same findings whatever the number of threads.
  pool.Run(count, [&](int index, int) {
    if (progress != nullptr && progress->stop) return;
    if (const RasterImage* photo = doc.images[index].get())
      findings[index] = FindTargets(*photo, search);
    if (progress != nullptr) ++progress->searched;
  });
  return findings;
}

std::vector<PhotographTargets> PlaceTargetMarks(CKorvanelDoc& doc,
                                                const std::vector<TargetFindings>& findings,
                                                const TargetNumbering& numbering) {
  std::vector<PhotographTargets> outcome;
  bool changed = false;
  const int count = std::min(doc.imageCount, static_cast<int>(findings.size()));
  for (int image = 1; image <= count; ++image) {
    PhotographTargets result;
    result.image = image;
    result.rejected = findings[image - 1].rejected;
    // In 64 bits: a first point near the top and a large id must not wrap into range.
    const auto place = [&](long long number, const TargetPosition& at) {
      if (number < 1 || number > MAX_POINT_NUMBER) {
        result.beyondLast.push_back(static_cast<int>(std::min<long long>(number, 1LL << 30)));
        return;
      }
      const int point = static_cast<int>(number);
      if (doc.IsPointSet(image, point) && !doc.IsTargetMark(image, point)) {
        result.handMade.push_back(point);
        return;
      }
      // As the image view moves a mark: the old position goes, the new one comes.
      if (doc.IsPointSet(image, point)) doc.DeletePoint(image, point);
      doc.SetPoint(image, point, at.x, at.y, true);
      ++result.placed;
      changed = true;
    };
    for (const FoundTarget& target : findings[image - 1].targets) {
      result.ids.push_back(target.id);
      const long long first = numbering.firstPoint;
      if (numbering.kind == TargetMarkKind::kCentre) {
        place(first + target.id, target.centre);
      } else {
        for (int k = 0; k < 4; ++k) place(first + 4LL * target.id + k, target.corners[k]);
      }
    }
    outcome.push_back(std::move(result));
  }
  if (changed) doc.EndUserAction();
  return outcome;
}

}  // namespace korvanel
