/*
 * Checks that RouteCommand offers a command id along the chain until one target takes it, and that
 * RouteUpdateCommand takes its state from the first owner; run counts and differing enabled flags
 * tell apart two targets with the same id.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/command_target.h"

namespace korvanel {
namespace {

class Target : public CommandTarget {
 public:
  Target(int id, bool enabled) : id_(id), enabled_(enabled) {}
  bool OnCommand(int id) override {
    if (id != id_) return false;
    ++runs;
    return true;
  }
  bool OnUpdateCommand(int id, CommandState& state) override {
    if (id != id_) return false;
    state.enabled = enabled_;
    // Set for disabled targets too, so an unchecked result means that no target answered.
    state.checked = true;
    return true;
  }
  int runs = 0;

 private:
  int id_;
  bool enabled_;
};

TEST(CommandRouting, FirstHandlerInChainWinsAndNullsAreSkipped) {
  Target view(1, true), document(1, false), frame(2, true);
  std::vector<CommandTarget*> chain{nullptr, &view, &document, &frame};
  EXPECT_TRUE(RouteCommand(chain, 1));
  EXPECT_EQ(view.runs, 1);
  EXPECT_EQ(document.runs, 0);
  EXPECT_TRUE(RouteCommand(chain, 2));
  EXPECT_EQ(frame.runs, 1);
  EXPECT_FALSE(RouteCommand(chain, 3));
}

TEST(CommandRouting, UpdateComesFromTheFirstOwnerAndUnownedCommandsAreDisabled) {
  Target view(1, true), document(1, false);
  std::vector<CommandTarget*> viewFirst{&view, &document};
  std::vector<CommandTarget*> documentFirst{&document, &view};
  EXPECT_TRUE(RouteUpdateCommand(viewFirst, 1).enabled);
  // The disabled document answers first and its answer stands, although the view behind it would
  // enable the command.
  EXPECT_FALSE(RouteUpdateCommand(documentFirst, 1).enabled);
  CommandState none = RouteUpdateCommand(viewFirst, 99);
  EXPECT_FALSE(none.enabled);
  EXPECT_FALSE(none.checked);
}

}  // namespace
}  // namespace korvanel
