#include <gtest/gtest.h>

#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

TEST(CliUsage, VersionUsageAndUnknownCommand) {
  auto version = RunCli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("korvanel-cli ", 0), 0u) << version.output;

  auto bare = RunCli("");
  EXPECT_EQ(bare.status, 0);
  EXPECT_NE(bare.output.find("usage: korvanel-cli"), std::string::npos);

  auto unknown = RunCli("frobnicate");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.output.find("usage: korvanel-cli"), std::string::npos);
}

}  // namespace
}  // namespace korvanel
