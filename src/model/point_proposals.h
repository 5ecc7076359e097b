// The project's side of point proposals: what the matcher is given of a project, and accepting
// what it proposed as marks, all in one user action.
#pragma once

#include <optional>
#include <span>
#include <string>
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

// How far from a reference click the point's best fit may lie for the click to move there.
inline constexpr double kRefineRadius = 5.0;

// Where a click placing `point` on photograph `image` at (x, y) should go instead: the best fit
// of the point's pixels within kRefineRadius, when it passes the acceptance tests and lies in
// the photograph; nullopt to keep the click.
std::optional<PixelPosition> RefinedClick(const CKorvanelDoc& doc, int image, int point, double x,
                                          double y);

// "Moved 2.4 px to where point 7 fits best. ", the status bar's note of a refined click.
std::string RefinedClickNote(int point, double distance);

// Whether the point tool could set this proposal: accepted by the matcher, the cell still
// unmarked, the position finite and inside the photograph.
bool CanAcceptProposal(const CKorvanelDoc& doc, const Proposal& proposal);

// Sets every proposal CanAcceptProposal allows as one user action (one Undo takes them all
// back); returns how many were set.
int AcceptProposals(CKorvanelDoc& doc, std::span<const Proposal> proposals);

// What the image views show after `point` was marked or picked: its acceptable proposals into
// doc.proposals, or none when the proposePoints setting is off. Changes no mark.
void ShowProposals(CKorvanelDoc& doc, int point);

// Enter: sets the shown proposals that can still be set, as one user action, and shows none
// after; returns how many were set.
int AcceptShownProposals(CKorvanelDoc& doc);

// "3 proposed marks of point 7 accepted", the status bar's note after Enter.
std::string AcceptedNote(int count, int point);

}  // namespace korvanel
