// A project document on headless services, with a few photographs' worth of slots in use.
#pragma once

#include <gtest/gtest.h>

#include "framework/headless_services.h"
#include "model/korvanel_doc.h"

namespace korvanel::test {

class DocTest : public ::testing::Test {
 protected:
  HeadlessServices services;
  CKorvanelDoc doc{services.Get()};

  // Claims photograph slots without rasters, enough for the queries and edits.
  void UseImages(int count) { doc.imageCount = count; }
};

// Counts redraw requests.
class CountingView : public View {
 public:
  CountingView() : View(ViewKind::Table) {}
  void OnUpdate(View*, long) override { ++updates; }
  int updates = 0;
};

}  // namespace korvanel::test
