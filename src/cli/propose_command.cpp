// korvanel-cli propose: where the pixels place each point on the photographs that do not have it
// yet, as CSV rows point,photograph,x,y,correlation,accepted; with --accept the accepted ones
// become marks and the project is saved.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/project_command.h"
#include "framework/project_text.h"
#include "model/korvanel_doc.h"
#include "model/point_proposals.h"

namespace korvanel::cli {
namespace {

// Without --points the list stays unset, which RunPropose takes as all numbers up to the highest;
// an unset list and a given one also differ in the notes it prints.
struct ProposeChoices {
  std::optional<std::vector<int>> points;
  bool accept = false;
};

// Takes out the two options that only this command knows and leaves the others, in their order, in
// `rest` for RunOnProject to parse. A later --points replaces an earlier one.
bool TakeChoices(const Arguments& args, Arguments& rest, ProposeChoices& choices) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--accept") {
      choices.accept = true;
    } else if (args[i] == "--points") {
      if (i + 1 >= args.size()) {
        std::fputs("korvanel-cli: --points needs a value\n", stderr);
        return false;
      }
      choices.points = ParseNumberList(args[++i]);
      if (!choices.points) {
        std::fprintf(stderr, "korvanel-cli: --points takes point numbers such as 1,4,7: %s\n",
                     args[i].c_str());
        return false;
      }
    } else {
      rest.push_back(args[i]);
    }
  }
  return true;
}

void AppendRow(std::string& out, const Proposal& proposal, bool accepted) {
  AppendInt(out, proposal.point);
  out += ',';
  AppendInt(out, proposal.photograph);
  out += ',';
  if (proposal.match.found) {
    AppendFixed(out, proposal.match.position.x, 3);
    out += ',';
    AppendFixed(out, proposal.match.position.y, 3);
    out += ',';
    AppendFixed(out, proposal.match.correlation, 4);
  } else {
    // The three fields stay empty but keep their commas, so a row such as "4,2,,,,0" still has the
    // header's six columns.
    out += ",,";
  }
  out += accepted ? ",1\n" : ",0\n";
}

}  // namespace

int RunPropose(const Arguments& args) {
  Arguments rest;
  ProposeChoices choices;
  if (!TakeChoices(args, rest, choices)) return kUsageError;
  // Only accepting writes the project, so only then may -o name where.
  const ArgumentRules rules{
      .pathCount = 1, .takesOutput = choices.accept, .savesProject = choices.accept};
  return RunOnProject(
      rest, rules, [&](BatchSession& session, CKorvanelDoc& doc, const ParsedArguments& parsed) {
        // Without --accept nothing is saved, so a project that opened incompletely is still
        // searched.
        if (choices.accept && session.openMessages > 0) {
          std::fputs("korvanel-cli: the project did not open completely; nothing was saved\n",
                     stderr);
          return false;
        }
        std::vector<int> points = choices.points.value_or(std::vector<int>{});
        if (!choices.points) {
          for (int p = 1; p <= doc.GetHighestPointNumber(); ++p) points.push_back(p);
        }
        // One scene serves all points: the document does not change until AcceptProposals, after
        // the loop.
        const ProposalScene scene = ProposalSceneOf(doc);
        std::vector<Proposal> all;
        for (int point : points) {
          const std::vector<Proposal> proposals = ProposeForPoint(doc, scene, point);
          // A point named by the user gets a note and the run goes on; numbers filled in by the
          // loop above are passed over silently.
          if (proposals.empty() && choices.points) {
            std::fprintf(stderr, "korvanel-cli: point %d is marked on no photograph\n", point);
          }
          all.insert(all.end(), proposals.begin(), proposals.end());
        }
        std::string out = "point,photograph,x,y,correlation,accepted\n";
        // Acceptance is judged before AcceptProposals adds marks, so the last column describes the
        // project as it was opened.
        for (const Proposal& proposal : all)
          AppendRow(out, proposal, CanAcceptProposal(doc, proposal));
        // The rows go out first: if they cannot be written, no mark is made and the project is not
        // saved.
        if (!WriteStandardOutput(out)) return false;
        if (!choices.accept) return true;
        AcceptProposals(doc, all);
        // The same choice of path as in RunOnProject, so the file written is the one whose lock
        // was claimed.
        return session.projects.SaveAs(doc, parsed.output.value_or(parsed.paths[0]));
      });
}

}  // namespace korvanel::cli
