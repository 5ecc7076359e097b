/*
 * Feeds control point tables as text to the CSV reader and checks the points it returns, the exact
 * wording of its errors and that written text reads back equal. A result carries points and errors
 * side by side: a good file leaves the errors empty, and a file with bad rows gives errors and no
 * points.
 */
#include "model/control_csv.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanel {
namespace {

TEST(ControlCsvTest, ReadsEveryKindOfPoint) {
  // The rows vary the form on purpose: a byte order mark, CRLF ends, an empty line, padded fields,
  // a quoted number, an exponent and a role in capitals. The \xBF escape ends at the P only
  // because P is no hex digit.
  const ControlCsv read = ReadControlCsvText(
      "\xEF\xBB\xBFPoint,X,Y,Z,sigma_xy,sigma_z,role\r\n"
      "1,512345678.9,5712345678.25,212.5,2,3,control\r\n"
      "\r\n"
      "2,,,35.5,,0,\r\n"
      " 3 , 10 , 20 ,,1,,CHECK\r\n"
      "\"4\",1e3,-2,3,,,check\r\n");
  ASSERT_TRUE(read.errors.empty()) << read.errors[0];
  ASSERT_EQ(read.points.size(), 4u);
  EXPECT_EQ(read.points[0], (ControlPoint{1, 512345678.9, 5712345678.25, 212.5, 2, 3, false}));
  EXPECT_FALSE(read.points[1].HasXY());
  EXPECT_EQ(read.points[1].z, 35.5);
  // An empty precision takes the default, but a written 0 stays 0.
  EXPECT_EQ(read.points[1].sigmaXY, kDefaultSigmaXY);
  EXPECT_EQ(read.points[1].sigmaZ, 0.0);
  EXPECT_FALSE(read.points[2].HasZ());
  EXPECT_TRUE(read.points[2].check);
  EXPECT_EQ(read.points[2].sigmaZ, kDefaultSigmaZ);
  EXPECT_EQ(read.points[3].x, 1000.0);

  // Fewer columns than the header's seven: the first four suffice.
  const ControlCsv short_ = ReadControlCsvText("point,X,Y,Z\n7,1,2,3\n");
  // A row must match its own header's width, so four fields pass here while six under seven
  // columns are an error below.
  ASSERT_EQ(short_.points.size(), 1u);
  EXPECT_EQ(short_.points[0].sigmaZ, kDefaultSigmaZ);
}

// Every bad row is named with its line number and why, and nothing is taken from the file.
TEST(ControlCsvTest, NamesEveryBadRowAndTakesNothing) {
  const ControlCsv read = ReadControlCsvText(
      "point,X,Y,Z,sigma_xy,sigma_z,role\n"
      "1,1,2,3,5,10,control\n"
      "2,1,2,3,5,10\n"
      "3,\"1,2,3,5,10,control\n"
      "A,1,2,3,5,10,control\n"
      "5001,1,2,3,5,10,control\n"
      "6,12mm,2,3,5,10,control\n"
      "7,1,,3,5,10,control\n"
      "8,,,,5,10,control\n"
      "9,1,2,3,-1,10,control\n"
      "10,1,2,3,5,10,survey\n"
      "1,4,5,6,5,10,check\n"
      "11,1,5,2,3,5,10,control\n"
      "12,1,2,3,5,inf,control\n");
  const char* expected[] = {
      "line 3: 7 fields expected as in the header, 6 found",
      "line 4: a field in quotes must end at its closing quote",
      "line 5: the point must be a number from 1 to 5000, not 'A'",
      "line 6: the point must be a number from 1 to 5000, not '5001'",
      "line 7: X must be a number in mm, not '12mm'",
      "line 8: X and Y must be given together (both empty for a height point)",
      "line 9: the point has no coordinate",
      "line 10: sigma_xy must be a number of mm, 0 or more, not '-1'",
      "line 11: the role must be control or check, not 'survey'",
      "line 12: point 1 is given again (first on line 2)",
      "line 13: 7 fields expected as in the header, 8 found",
      "line 14: sigma_z must be a number of mm, 0 or more, not 'inf'",
  };
  // Fatal, since the loop indexes the errors by the expected count.
  ASSERT_EQ(read.errors.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(read.errors[k], expected[k]);
  EXPECT_TRUE(read.points.empty());
}

TEST(ControlCsvTest, RefusesFilesWithoutTheHeader) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1,1,2,3\n", "line 1: the first row must be the header point,X,Y,Z,sigma_xy,sigma_z,role"},
      {"point;X;Y;Z\n1;1;2;3\n", "line 1: the fields must be separated by commas"},
      {"", "the file has no header and no rows"},
  };
  for (const Case& c : cases) {
    const ControlCsv read = ReadControlCsvText(c.text);
    ASSERT_FALSE(read.errors.empty()) << c.text;
    EXPECT_EQ(read.errors[0], c.error);
  }
  EXPECT_NE(ReadControlCsvFile("/nonexistent/control.csv").errors.at(0).find("cannot open"),
            std::string::npos);
}

TEST(ControlCsvTest, WritesWhatItReadsBack) {
  ControlSet set;
  // 0.1 and 1/3 have no exact binary form, so the writer must give enough digits for the
  // comparison below to hold exactly.
  set.points.push_back({1, 0.1, 1.0 / 3.0, 5712345678.0625, 0.0, 2.5, true});
  ControlPoint height;
  height.point = 2;
  height.z = 7.0;
  set.points.push_back(height);
  const ControlCsv read = ReadControlCsvText(ControlCsvText(set));
  ASSERT_TRUE(read.errors.empty());
  EXPECT_EQ(read.points, set.points);
}

}  // namespace
}  // namespace korvanel
