// The project's side of point proposals: what the matcher is given of a project, and accepting
// what it proposed as marks, all in one user action.
#pragma once

#include <span>
#include <vector>

#include "vision/point_proposal.h"

namespace korvanel {

class CKorvanelDoc;

// The photographs, cameras, marks and world points of the project as the matcher reads them.
ProposalScene ProposalSceneOf(const CKorvanelDoc& doc);

// A proposal of `point` on every photograph where it is not marked, in photograph order; none
// when it is marked nowhere.
std::vector<Proposal> ProposeForPoint(const CKorvanelDoc& doc, const ProposalScene& scene,
                                      int point, const MatchSettings& settings = {});

// Whether the point tool could set this proposal: accepted by the matcher, the cell still
// unmarked, the position finite and inside the photograph.
bool CanAcceptProposal(const CKorvanelDoc& doc, const Proposal& proposal);

// Sets every proposal CanAcceptProposal allows as one user action (one Undo takes them all
// back); returns how many were set.
int AcceptProposals(CKorvanelDoc& doc, std::span<const Proposal> proposals);

}  // namespace korvanel
