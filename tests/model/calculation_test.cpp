#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "framework/command_ids.h"
#include "image/raster_image.h"
#include "solver/scene_fixture.h"

namespace korvanel {
namespace {

constexpr const char* kPrompt = "Press OK to calculate, press CANCEL to cancel.\n";

class CalculationTest : public test::DocTest {
 protected:
  // Photographs of `scene` (640 x 480) with its marks, chosen by `marked` (image, point).
  void Load(const Scene& scene, const std::function<bool(int, int)>& marked = {}) {
    for (int i = 1; i <= scene.imageCount(); ++i)
      AddPhoto("/photos/photo" + std::to_string(i) + ".jpg");
    for (int i = 1; i <= scene.imageCount(); ++i) {
      doc.focalLengthsMm[i - 1] = scene.camera(i).c * 35.0 / scene.camera(i).imageWidth;
      for (int p = 1; p <= scene.pointCount(); ++p)
        if (!marked || marked(i, p)) doc.SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
    }
    doc.ClearUndo();
  }
  // Load, and the workspace as a calculation that found the true model leaves it.
  void LoadModel(const Scene& scene) {
    Load(scene);
    CalcWorkspace& ws = doc.Workspace();
    PutScene(scene, ws, true);
    for (int p = 1; p <= scene.pointCount(); ++p) SetWorldPoint(ws, p, scene.point(p));
  }
  void AddPhoto(const std::string& path, int width = 640, int height = 480) {
    doc.images[doc.imageCount] = std::make_unique<RasterImage>(width, height);
    doc.imagePaths[doc.imageCount] = path;
    ++doc.imageCount;
  }
  // Twelve points spread over the whole picture, on photograph i.
  void SpreadPoints(int image, int count = 12) {
    for (int p = 1; p <= count; ++p) doc.SetPoint(image, p, 20.0 + 50.0 * p, 20.0 + 36.0 * p);
  }
  // What the dialog shows, the question after the warnings.
  std::string OnlyMessage() {
    EXPECT_EQ(services.prompts.messages().size(), 1u);
    return services.prompts.messages().empty() ? "" : services.prompts.messages()[0].Shown();
  }
  int SolvedCameras() {
    int n = 0;
    for (int i = 0; i < doc.imageCount; ++i) n += doc.cameras[i].IsSolved();
    return n;
  }
  int SolvedPoints() {
    int n = 0;
    for (int p = 1; p <= MAX_POINT_NUMBER; ++p) n += doc.IsWorldPointSet(p);
    return n;
  }
  double WorstResidual() {
    double worst = 0.0;
    for (int i = 1; i <= doc.imageCount; ++i)
      for (int p = 1; p <= doc.highestPointNumber; ++p) {
        if (!doc.IsPointSet(i, p) || !doc.IsWorldPointSet(p) || !doc.cameras[i - 1].IsSolved())
          continue;
        double x = 0, y = 0, mx = 0, my = 0;
        doc.ProjectPoint(i, p, x, y);
        doc.GetPoint(i, p, mx, my);
        // The report's own formula, so that a threshold set to this value is met exactly.
        worst = std::max(worst, std::sqrt((x - mx) * (x - mx) + (y - my) * (y - my)));
      }
    return worst;
  }
};

TEST_F(CalculationTest, OnePhotographIsNeverCalculated) {
  AddPhoto("/photos/front.jpg");
  SpreadPoints(1);
  for (MessageResult answer : {MessageResult::Ok, MessageResult::Cancel}) {
    services.prompts.ClearRecord();
    services.prompts.Push(answer);
    doc.Calculate();
    const std::string text = OnlyMessage();
    EXPECT_EQ(text, std::string("Warning: 3D information cannot be calculated from 1 image.\n\n") +
                        kPrompt);
    EXPECT_EQ(services.prompts.messages()[0].caption, "Korvanel warning");
    EXPECT_EQ(services.prompts.messages()[0].buttons, MessageButtons::OkCancel);
    // The batch tool answers the question without asking it: it is kept apart from the warnings.
    EXPECT_EQ(services.prompts.messages()[0].question, kPrompt);
    EXPECT_FALSE(doc.calculating);
    EXPECT_FALSE(doc.cameras[0].IsSolved());
    EXPECT_EQ(services.pump.count(), 0);
  }
}

TEST_F(CalculationTest, PreCheckTextsNamePhotographsWithFewPointsOrSmallCoverage) {
  AddPhoto("C:\\survey\\front.jpg");  // a path written on another system
  AddPhoto("/survey/side.bmp");
  AddPhoto("/survey/back.jpg");
  AddPhoto("/survey/roof.jpg");
  SpreadPoints(1);
  // Photograph 2 gets one point and photograph 3 none, for the singular and the empty wording. The
  // marks of photograph 4 fall on four corners, x 100 or 200 and y 50 or 150, so they span 10000
  // of 307200 pixels, or 3.26%.
  doc.SetPoint(2, 1, 100.0, 100.0);
  // 100 x 100 pixels of 640 x 480, with 12 points.
  for (int p = 1; p <= 12; ++p) doc.SetPoint(4, p, 100.0 + (p % 2) * 100.0, 50.0 + (p / 7) * 100.0);
  services.prompts.Push(MessageResult::Cancel);
  doc.Calculate();
  EXPECT_EQ(OnlyMessage(),
            "Warning: side contains only 1 point. \nIt is recommended to use at least 10 "
            "referenced points in each image.\n\n"
            "Warning: back contains no points. \nIt is recommended to use at least 10 "
            "referenced points in each image.\n\n"
            "Warning: the points in roof cover only 3.26% of the image.\n\n" +
                std::string(kPrompt));
  EXPECT_FALSE(doc.calculating);
  EXPECT_EQ(services.pump.count(), 0);

  services.prompts.ClearRecord();
  doc.DeletePoint(2, 1);
  for (int p = 1; p <= 5; ++p) doc.SetPoint(2, p, 10.0 * p * p, 9.0 * p * p);
  doc.SetPoint(3, 1, 5, 5);
  services.prompts.Push(MessageResult::Cancel);
  doc.Calculate();
  const std::string text = OnlyMessage();
  EXPECT_NE(text.find("Warning: side contains only 5 points. \n"), std::string::npos) << text;
  EXPECT_EQ(text.find("front"), std::string::npos);

  // A long photograph name is named whole, the advice after it.
  const std::string longName(2000, 'w');
  AddPhoto("/survey/" + longName + ".jpg");
  services.prompts.ClearRecord();
  services.prompts.Push(MessageResult::Cancel);
  doc.Calculate();
  // A search instead of a full comparison, because side, back and roof still add warnings of their
  // own.
  EXPECT_NE(OnlyMessage().find("Warning: " + longName +
                               " contains no points. \nIt is recommended to use at least 10 "
                               "referenced points in each image.\n\n"),
            std::string::npos);
}

TEST_F(CalculationTest, TwoWellCoveredPhotographsGetOnlyTheTwoImageWarning) {
  AddPhoto("/photos/a.jpg");
  AddPhoto("/photos/b.jpg");
  SpreadPoints(1);
  SpreadPoints(2);
  services.prompts.Push(MessageResult::Cancel);
  doc.Calculate();
  EXPECT_EQ(OnlyMessage(),
            std::string("Warning: using only 2 images may give a low accuracy.\n\n") + kPrompt);
}

// Photographs with nothing on them that could be solved: the orientation places photograph 1
// whatever the marks, and that alone is no model.
TEST_F(CalculationTest, NothingToSolveGetsTheCouldNotCalculateAdvice) {
  struct Case {
    const char* name;
    std::function<void(CKorvanelDoc&)> mark;
  };
  const Case cases[] = {
      {"no marks", [](CKorvanelDoc&) {}},
      {"marks on one photograph",
       [](CKorvanelDoc& d) {
         for (int p = 1; p <= 12; ++p) d.SetPoint(2, p, 20.0 + 50.0 * p, 20.0 + 36.0 * p);
       }},
      {"no point on two photographs",
       [](CKorvanelDoc& d) {
         for (int p = 1; p <= 12; ++p) {
           d.SetPoint(1, p, 20.0 + 50.0 * p, 20.0 + 36.0 * p);
           d.SetPoint(2, 12 + p, 20.0 + 50.0 * p, 20.0 + 36.0 * p);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessServices own;
    CKorvanelDoc project(own.Get());
    for (int i = 0; i < 2; ++i) {
      project.images[i] = std::make_unique<RasterImage>(640, 480);
      project.imagePaths[i] = "/photos/" + std::to_string(i + 1) + ".jpg";
    }
    project.imageCount = 2;
    // Solved once, before the marks went.
    project.cameras[0].alpha = project.cameras[0].beta = project.cameras[0].gamma = 0.0;
    c.mark(project);
    own.prompts.Push(MessageResult::Ok);  // the warnings' question
    project.Calculate();
    const std::vector<std::string> texts = own.prompts.MessageTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "Korvanel could not calculate the 3D model.\n\nPlease try positioning the points "
              "more accurately and/or using more points.");
    EXPECT_FALSE(project.cameras[0].IsSolved());
    EXPECT_FALSE(project.cameras[1].IsSolved());
    EXPECT_EQ(project.lastModelSummary, "");
    EXPECT_EQ(own.status.texts(), std::vector<std::string>{"Calculation failed"});
  }
}

TEST_F(CalculationTest, TheCoverageWarningIsOfferedOnceMoreForAProjectThatRefusesIt) {
  AddPhoto("/survey/front.jpg");
  AddPhoto("/survey/side.jpg");
  AddPhoto("/survey/roof.jpg");
  for (int image = 1; image <= 3; ++image) SpreadPoints(image);
  // Points over a corner of the roof, and too few of them on the side.
  for (int p = 1; p <= 12; ++p) doc.SetPoint(3, p, 100.0 + (p % 2) * 100.0, 50.0 + (p / 7) * 100.0);
  for (int p = 4; p <= 12; ++p) doc.DeletePoint(2, p);
  doc.SetModifiedFlag(false);
  const std::string cover = "Warning: the points in roof cover only";
  const std::string few = "Warning: side contains only 3 points.";
  struct Step {
    bool tick;          // the user ticks "Do not warn again for this project"
    bool offered;       // the question has the check box
    bool coverWarning;  // the coverage warning is among the warnings
  };
  // Left unticked it comes again; ticked, never more, even when the calculation is cancelled.
  for (const Step& step :
       {Step{false, true, true}, Step{true, true, true}, Step{false, false, false}}) {
    services.prompts.ClearRecord();
    if (step.tick) services.prompts.CheckNextBox();
    services.prompts.Push(MessageResult::Cancel);
    doc.Calculate();
    const std::string text = OnlyMessage();
    EXPECT_EQ(text.find(cover) != std::string::npos, step.coverWarning) << text;
    EXPECT_NE(text.find(few), std::string::npos) << text;
    EXPECT_EQ(services.prompts.messages()[0].checkBox,
              step.offered ? "Do not warn again for this project" : "");
  }
  EXPECT_TRUE(doc.coverageWarningOff);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(doc.cameras[0].IsSolved());
}

TEST_F(CalculationTest, MoreThanFortyPhotographsAreRefusedUnchanged) {
  for (int i = 0; i < 41; ++i) AddPhoto("/p/" + std::to_string(i) + ".jpg");
  doc.Calculate();
  EXPECT_EQ(services.prompts.messages().size(), 1u);
  EXPECT_FALSE(doc.calculating);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.Workspace().highestImage, 0);
}

TEST_F(CalculationTest, ResetUnsetsEverythingAfterConfirmation) {
  AddPhoto("/p/a.jpg");
  AddPhoto("/p/b.jpg");
  doc.cameras[0].alpha = 1.0;
  doc.cameras[0].c = 800.0;
  doc.SetWorldPoint(3, 1, 2, 3, 0.1, 0.1, 0.1);
  doc.SetModifiedFlag(false);

  services.prompts.Push(MessageResult::Cancel);
  doc.ResetCalculation();
  ASSERT_EQ(services.prompts.messages().size(), 1u);
  const MessageRequest& q = services.prompts.messages()[0];
  EXPECT_EQ(q.Shown(), "Recalculating the model may take a long time, are you sure?");
  EXPECT_EQ(q.text, "") << "all of it is the question";
  EXPECT_EQ(q.caption, "Reset calculation");
  EXPECT_EQ(q.defaultButton, MessageResult::Cancel);
  EXPECT_TRUE(doc.cameras[0].IsSolved());
  EXPECT_FALSE(doc.IsModified());

  services.prompts.Push(MessageResult::Ok);
  doc.ResetCalculation();
  EXPECT_FALSE(doc.cameras[0].IsSolved());
  EXPECT_EQ(doc.cameras[0].c, NOT_SET);
  EXPECT_FALSE(doc.IsWorldPointSet(3));
  EXPECT_EQ(doc.worldPoints[2].sigmaX, NOT_SET);
  EXPECT_TRUE(doc.IsModified());

  // The next calculation starts again from the millimetre focal length.
  services.prompts.Push(MessageResult::Cancel);
  doc.Calculate();
  EXPECT_NEAR(doc.Workspace().cameras[0].c, 640 * 50.0 / 35.0, 1e-9);
}

// The one report after a calculation, named by its status text.
TEST_F(CalculationTest, ReportNamesTheWorstPointAndItsPhotographAboveTheThreshold) {
  SceneOptions options;
  // Enough marks that two bad ones leave the RMS a careful marker's: the model is not doubted.
  options.pointCount = 100;
  const Scene scene = MakeScene(options);
  LoadModel(scene);
  doc.SetPoint(2, 12, scene.mark(2, 12).x + 7.456, scene.mark(2, 12).y);
  doc.SetPoint(3, 5, scene.mark(3, 5).x, scene.mark(3, 5).y - 6.0);
  doc.calculating = true;
  doc.ReportCalculation();
  EXPECT_FALSE(doc.calculating);
  const std::string status = services.status.last();
  EXPECT_EQ(status.rfind("Calculated: RMS ", 0), 0u) << status;
  EXPECT_TRUE(status.ends_with(" px, largest residual 7.46 px")) << status;
  EXPECT_EQ(OnlyMessage(),
            "Warning: point 12 on photograph 2 has a residual of 7.46 pixels and is probably "
            "inaccurate or incorrect");
  EXPECT_EQ(services.prompts.messages()[0].caption, "Korvanel warning");
  EXPECT_EQ(SolvedCameras(), 3);
  EXPECT_EQ(SolvedPoints(), 100);
  EXPECT_TRUE(doc.IsModified());

  // At exactly the threshold there is no warning.
  services.prompts.ClearRecord();
  doc.settings.residualWarning = WorstResidual();
  doc.ReportCalculation();
  EXPECT_TRUE(services.prompts.messages().empty());
}

TEST_F(CalculationTest, AModelWithAPhotographsPointsBehindItIsReportedAsMayBeWrong) {
  SceneOptions options;
  options.pointCount = 100;
  const Scene scene = MakeScene(options);
  LoadModel(scene);
  // Every point behind photograph 2.
  doc.Workspace().cameras[1] = TurnedRound(scene.camera(2));
  doc.calculating = true;
  doc.ReportCalculation();
  EXPECT_EQ(services.status.last().rfind("Calculated: RMS ", 0), 0u);
  // One report: the verdict, then the worst residual, which the turned photograph holds.
  const std::vector<std::string> texts = services.prompts.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("The model may be wrong: 100 of the 100 points of photograph 2 lie "
                           "behind it.\n\nWarning: point ",
                           0),
            0u)
      << texts[0];
  EXPECT_NE(texts[0].find(" on photograph 2 has a residual of "), std::string::npos);
  EXPECT_NE(doc.lastModelSummary.find(
                " (may be wrong: 100 of the 100 points of photograph 2 lie behind it), RMS "),
            std::string::npos)
      << doc.lastModelSummary;
}

TEST_F(CalculationTest, ExactPhotographsGiveTheModelWithoutWarnings) {
  SceneOptions options;
  options.cameraCount = 3;
  options.pointCount = 16;
  options.ballRadius = 2.5;  // points over most of the picture: no coverage warning
  const Scene scene = MakeScene(options);
  Load(scene);
  doc.Calculate();
  EXPECT_TRUE(services.prompts.messages().empty()) << OnlyMessage();
  EXPECT_EQ(services.status.last(), "Calculated: RMS 0.00 px, largest residual 0.00 px");
  EXPECT_FALSE(doc.calculating);
  EXPECT_FALSE(doc.CalculationOnStack());
  EXPECT_EQ(SolvedCameras(), 3);
  EXPECT_EQ(SolvedPoints(), 16);
  EXPECT_LT(WorstResidual(), 0.01);
  // Pass 2 calculated one shared focal length, with its precision.
  EXPECT_NEAR(doc.cameras[1].c, 1000.0, 1e-3);
  EXPECT_EQ(doc.cameras[1].c, doc.cameras[2].c);
  EXPECT_GT(doc.cameraSigmas[0].c, 0.0);
  EXPECT_TRUE(doc.IsModified());
}

// Pass 2 frees the focal lengths and distortions; when it fails (here: six points on three
// photographs leave 7 degrees of freedom to spare with fixed cameras, and nine more unknowns
// take them all), the model of pass 1 stays with the focal lengths it started from, and the
// report says so.
TEST_F(CalculationTest, AFailedSecondPassKeepsTheFirstPassModel) {
  SceneOptions options;
  options.cameraCount = 3;
  options.pointCount = 6;
  options.ballRadius = 2.5;
  const Scene scene = MakeScene(options);
  Load(scene);
  for (int i = 0; i < 3; ++i) doc.focalLengthsMm[i] *= 1.05;  // 5 % off the truth
  doc.settings.calcFocalLength = doc.settings.calcK1 = doc.settings.calcK2 = 1;
  doc.settings.sameCamera = 0;
  services.prompts.Push(MessageResult::Ok);  // the few-points warning
  doc.Calculate();
  const std::vector<std::string> texts = services.prompts.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1],
            "Korvanel could not calculate the focal length and lens distortion.\n\nThe model "
            "has been calculated with fixed focal lengths.");
  // The failed pass cleared its workspace; what is there is pass 1's model, and it fits to a
  // fraction of a pixel despite the focal lengths being off.
  EXPECT_EQ(SolvedCameras(), 3);
  EXPECT_EQ(SolvedPoints(), 6);
  EXPECT_LT(WorstResidual(), 0.5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(doc.cameras[i].c, 1050.0, 1e-6) << i;  // fixed where it started
    EXPECT_EQ(doc.cameras[i].k1, 0.0) << i;
  }
  EXPECT_FALSE(doc.calculating);
}

TEST_F(CalculationTest, AFailedCalculationLeavesNothingOrientedAndSaysSo) {
  SceneOptions options;
  options.cameraCount = 2;
  options.pointCount = 12;
  const Scene scene = MakeScene(options);
  // Only three common points: any model fits them exactly, none is trustworthy.
  Load(scene, [](int image, int point) { return point <= 3 || (image == 1 && point <= 12); });
  doc.SetWorldPoint(7, 1, 1, 1, 0, 0, 0);
  services.prompts.Push(MessageResult::Ok);
  doc.Calculate();
  const auto texts = services.prompts.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1],
            "Korvanel could not calculate the 3D model.\n\nPlease try positioning the points "
            "more accurately and/or using more points.");
  EXPECT_EQ(SolvedCameras(), 0);
  EXPECT_EQ(SolvedPoints(), 0);
  EXPECT_EQ(services.status.last(), "Calculation failed");
  EXPECT_FALSE(doc.calculating);
}

TEST_F(CalculationTest, StopEndsTheCalculationWithinOneEvaluationAndCopiesNothing) {
  const Scene scene = MakeScene(SceneOptions{});
  Load(scene);
  int pumpsAfterStop = -1;
  std::size_t messagesAtStop = 0;
  services.pump.SetCallback([&] {
    if (pumpsAfterStop >= 0) ++pumpsAfterStop;
    if (services.pump.count() == 40) {
      // Calculate again while it runs: nothing happens.
      doc.Calculate();
      CommandState stop;
      EXPECT_TRUE(doc.OnUpdateCommand(cmd::kStopCalculation, stop) && stop.enabled);
      doc.OnCommand(cmd::kStopCalculation);
      pumpsAfterStop = 0;
      messagesAtStop = services.prompts.messages().size();
    }
  });
  doc.Calculate();
  EXPECT_EQ(pumpsAfterStop, 0);
  EXPECT_EQ(services.status.last(), "Calculation interrupted");
  EXPECT_FALSE(doc.calculating);
  EXPECT_FALSE(doc.Workspace().running);
  EXPECT_EQ(SolvedCameras(), 0);
  EXPECT_EQ(services.prompts.messages().size(), messagesAtStop);  // no report
}

TEST_F(CalculationTest, TheProgressNamesTheStepAndItsStopButtonStops) {
  SceneOptions options;
  options.cameraCount = 5;
  const Scene scene = MakeScene(options);
  Load(scene);
  std::vector<std::string> steps;
  std::pair<int, int> shown{-1, -1};
  services.pump.SetCallback([&] {
    const std::string text = services.status.last();
    if (!text.empty() && (steps.empty() || steps.back() != text)) steps.push_back(text);
    if (text.rfind("Orienting photograph ", 0) == 0) shown = services.status.progress();
    if (text == "Adjusting the model" && services.status.stop()) services.status.stop()();
  });
  doc.Calculate();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().rfind("Orienting photograph ", 0), 0u) << steps.front();
  EXPECT_TRUE(steps.front().ends_with(" of 5")) << steps.front();
  EXPECT_EQ(steps.back(), "Adjusting the model");
  EXPECT_EQ(shown.first, 5);  // every photograph reached
  EXPECT_EQ(shown.second, 5);
  // Stopped from the bar; the bar goes with the calculation.
  EXPECT_EQ(services.status.last(), "Calculation interrupted");
  EXPECT_EQ(services.status.progress(), std::make_pair(-1, -1));
  EXPECT_EQ(SolvedCameras(), 0);
}

// The adjustment says how far it has come: its iterations with the RMS of the marks.
TEST_F(CalculationTest, TheProgressShowsTheAdjustmentsIterationsAndTheirRms) {
  SceneOptions options;
  options.cameraCount = 5;
  Load(MakeScene(options));
  std::vector<std::string> iterations;
  services.pump.SetCallback([&] {
    const std::string text = services.status.last();
    if (text.rfind("Adjusting: iteration ", 0) == 0 &&
        (iterations.empty() || iterations.back() != text))
      iterations.push_back(text);
  });
  doc.Calculate();
  ASSERT_EQ(SolvedCameras(), 5);
  ASSERT_FALSE(iterations.empty());
  int iteration = 0;
  double rms = -1.0;
  ASSERT_EQ(std::sscanf(iterations.front().c_str(), "Adjusting: iteration %d, RMS %lf px",
                        &iteration, &rms),
            2)
      << iterations.front();
  EXPECT_EQ(iteration, 1);
  EXPECT_GE(rms, 0.0);
  EXPECT_TRUE(iterations.back().ends_with(" px")) << iterations.back();
}

TEST_F(CalculationTest, AProjectClosedDuringItsCalculationIsReleasedAfterwards) {
  auto owned = std::make_unique<CKorvanelDoc>(services.Get());
  CKorvanelDoc* project = owned.get();
  const Scene scene = MakeScene(SceneOptions{});
  for (int i = 1; i <= scene.imageCount(); ++i) {
    project->images[i - 1] = std::make_unique<RasterImage>(640, 480);
    project->imageCount = i;
    for (int p = 1; p <= scene.pointCount(); ++p)
      project->SetPoint(i, p, scene.mark(i, p).x, scene.mark(i, p).y);
  }
  bool released = false;
  services.pump.SetCallback([&] {
    if (services.pump.count() != 5) return;
    // Closing: stop, and hand the project over for release once Calculate has returned.
    project->StopCalculation();
    // The pump callback runs inside Calculate, so releasing the project right here would destroy
    // it under the running call. The reset also destroys the afterCalculation member, and the
    // lambda still writes released after that, so it has to be run from a copy held outside the
    // project.
    project->afterCalculation = [&] {
      owned.reset();
      released = true;
    };
  });
  project->Calculate();
  // By now project points to a destroyed object, so the checks look at the two locals instead.
  EXPECT_TRUE(released);
  EXPECT_EQ(owned, nullptr);
}

TEST_F(CalculationTest, CommandStatesFollowTheCalculation) {
  CommandState state;
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kStopCalculation, state));
  EXPECT_FALSE(state.enabled);
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kResetCalculation, state));
  EXPECT_TRUE(state.enabled);
  ASSERT_TRUE(doc.OnUpdateCommand(cmd::kCalculate, state));
  EXPECT_TRUE(state.enabled);
  // Setting the flag is enough to enable Stop. Calculate and Reset were offered above although the
  // document holds no photographs.
  doc.calculating = true;
  doc.OnUpdateCommand(cmd::kStopCalculation, state);
  EXPECT_TRUE(state.enabled);
}

}  // namespace
}  // namespace korvanel
