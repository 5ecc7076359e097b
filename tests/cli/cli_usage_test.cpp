#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/photo_fixture.h"
#include "support/cli_runner.h"

namespace korvanel {
namespace {

using test::RunCli;

TEST(CliUsage, VersionUsageAndUnknownCommand) {
  auto version = RunCli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("korvanel-cli ", 0), 0u) << version.output;

  // Asked for, the usage goes to standard output; as the answer to a mistake, to standard error.
  auto help = RunCli("--help", false);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: korvanel-cli"), std::string::npos);
  for (const char* args : {"", "frobnicate"}) {
    auto wrong = RunCli(args);
    EXPECT_EQ(wrong.status, 2) << args;
    EXPECT_NE(wrong.output.find("usage: korvanel-cli"), std::string::npos) << args;
    EXPECT_EQ(RunCli(args, false).output, "") << args;
  }
}

class CliOutputTest : public test::PhotoTest {};

// A script must learn from the status that the output is incomplete, whatever its size: small
// output fails at the final flush, large output already in the write.
TEST_F(CliOutputTest, OutputThatCannotBeWrittenFailsWithAMessage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string photo = Photo("a.bmp", 20, 16);
  auto doc = NewProject({photo});
  ASSERT_NE(doc, nullptr);
  const std::string small = dir.File("small.kpf");
  ASSERT_TRUE(doc->OnSaveDocument(small));
  // The same photograph under a long path, many times: several kilobytes of info.
  std::string longPath = dir.path();
  for (int n = 0; n < 200; ++n) longPath += "/.";
  longPath += "/a.bmp";
  auto many = NewProject(std::vector<std::string>(13, longPath));
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->imageCount, 13);
  const std::string big = dir.File("big.kpf");
  ASSERT_TRUE(many->OnSaveDocument(big));
  ASSERT_GT(RunCli("info '" + big + "'").output.size(), 4096u);

  for (const std::string& args :
       {"info '" + small + "'", "info '" + big + "'", "table '" + small + "' --csv",
        "table '" + big + "'", std::string("--help"), std::string("--version")}) {
    const std::string errors = dir.File("errors.txt");
    const int raw = std::system(
        (std::string(KORVANEL_CLI) + " " + args + " >/dev/full 2>'" + errors + "'").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args;
    EXPECT_EQ(test::ReadText(errors),
              "korvanel-cli: could not write standard output: No space left on device\n")
        << args;
  }
}

}  // namespace
}  // namespace korvanel
