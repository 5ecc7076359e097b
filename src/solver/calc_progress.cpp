/*
 * Switches between a plain and a dotted text as evaluations are counted. Each counter is tested
 * before it advances, so the very first evaluation already shows a text, and calls between two
 * switches send nothing to the sink.
 */
#include "solver/calc_progress.h"

#include <cstdio>

#include "framework/status_text.h"

namespace korvanel {
namespace {

StatusText* sink = nullptr;
int bundleCounter = 0;
int relativeCounter = 0;

void Show(const char* text) {
  if (sink != nullptr) sink->SetStatusText(text);
}

}  // namespace

void CalcProgress::SetSink(StatusText* newSink) {
  sink = newSink;
}

void CalcProgress::BundleEvaluation() {
  if (bundleCounter == 0) Show("Calculating");
  if (bundleCounter == 10) Show("Calculating...");
  // Runs 0 to 19: evaluations 1 and 21 show the plain text, 11 the dotted one.
  if (++bundleCounter > 19) bundleCounter = 0;
}

void CalcProgress::RelativeEvaluation(int ref, int newImage) {
  char text[64];
  if (relativeCounter == 0) {
    std::snprintf(text, sizeof text, "Calculating (%d,%d)", ref, newImage);
    Show(text);
  }
  if (relativeCounter == 100) {
    std::snprintf(text, sizeof text, "Calculating (%d,%d)...", ref, newImage);
    Show(text);
  }
  if (++relativeCounter > 199) relativeCounter = 0;
}

void CalcProgress::ResetForTesting() {
  bundleCounter = 0;
  relativeCounter = 0;
}

}  // namespace korvanel
