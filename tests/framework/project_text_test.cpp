/*
 * Checks the number, line and path text functions against fixed tables and against the C library.
 * Small helpers turn the appending functions into ones that return a string, so that their output
 * can be compared directly with snprintf's for the same value. Tables pin the edge cases, and a
 * long run of generated values covers the magnitudes between them. Parsing is held to what scanf
 * accepts, and both directions are repeated under a locale with a decimal comma. Line reading goes
 * through a real temporary file.
 */
#include "framework/project_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/path_parts.h"
#include "support/comma_locale.h"
#include "support/random.h"

namespace korvanel {
namespace {

std::string G(double value) {
  std::string text;
  AppendG(text, value);
  return text;
}

std::string Fixed(double value, int decimals = 6) {
  std::string text;
  AppendFixed(text, value, decimals);
  return text;
}

// Follows the current locale, unlike the functions under test. The longest text asked of it, "%f"
// of the lowest double, has 317 characters, so 400 leaves room for the terminator.
std::string Printf(const char* format, double value) {
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(ProjectText, NumbersPrintAsPrintfDoesInTheCLocale) {
  struct Case {
    double value;
    const char* g;
    const char* f;
  };
  // "%g" keeps six significant digits and picks its form after rounding: 999999.4 gives 999999,
  // but 999999.5 rounds up to 1e+06. At the small end 0.0001 is still written out, while 1e-5
  // turns to an exponent.
  const Case cases[] = {
      {1e-5, "1e-05", "0.000010"},
      {123456789, "1.23457e+08", "123456789.000000"},
      {0.1, "0.1", "0.100000"},
      {-0.0, "-0", "-0.000000"},
      {1e40, "1e+40", "10000000000000000303786028427003666890752.000000"},
      {5e-324, "4.94066e-324", "0.000000"},
      {1e100, "1e+100", nullptr},
      {0.000123456, "0.000123456", "0.000123"},
      {999999.5, "1e+06", "999999.500000"},
      {999999.4, "999999", "999999.400000"},
      {123.4567, "123.457", "123.456700"},
      {0.0001, "0.0001", "0.000100"},
      {2.5e-7, "2.5e-07", "0.000000"},
      {0.0000005, "5e-07", "0.000000"},  // just below the tie
      {-1234.5, "-1234.5", "-1234.500000"},
      {50.0, "50", "50.000000"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(G(c.value), c.g) << c.g;
    EXPECT_EQ(G(c.value), Printf("%g", c.value)) << c.g;
    // A null f means that the long expansion is not spelled out here; the value is still compared
    // with printf below.
    if (c.f != nullptr) {
      EXPECT_EQ(Fixed(c.value), c.f) << c.g;
    }
    EXPECT_EQ(Fixed(c.value), Printf("%f", c.value)) << c.g;
  }
  // One sign, 309 digits, the point and six decimals make 317.
  EXPECT_EQ(Fixed(-std::numeric_limits<double>::max()).size(), 317u);
  // Zoom percentages: ties round to even, as glibc's "%.0f".
  EXPECT_EQ(Fixed(12.5, 0), "12");
  EXPECT_EQ(Fixed(13.5, 0), "14");
  EXPECT_EQ(Fixed(74.8, 0), "75");
  char text[kNumberTextSize];
  // INT_MIN has no positive counterpart in int, so formatting by plain negation would overflow.
  // The extent of the text comes from the return value, not from a terminator.
  EXPECT_EQ(std::string(text, FormatInt(text, INT_MIN)), "-2147483648");
  EXPECT_EQ(std::string(text, FormatInt(text, 42)), "42");
}

TEST(ProjectText, NumbersMatchPrintfOnRandomValuesOfEveryMagnitude) {
  test::SeededRandom random(20240611);
  for (int i = 0; i < 200000; ++i) {
    double value;
    // Even rounds take any bit pattern as a double, so subnormals, infinities and NaNs come up
    // too.
    if (i % 2 == 0) {
      const std::uint64_t bits = random.Bits();
      std::memcpy(&value, &bits, sizeof value);
    } else {
      // Odd rounds give numbers of everyday size. 1234.567 becomes 1234567 and then either
      // 1234.567 again or 617283.5, which is an exact tie at the sixth digit of "%g".
      value = std::round(random.Symmetric(5000.0) * 1000.0) / (i % 3 == 0 ? 1000.0 : 2.0);
    }
    // Stops at the first mismatch instead of reporting up to 200000 of them.
    ASSERT_EQ(G(value), Printf("%g", value));
    ASSERT_EQ(Fixed(value), Printf("%f", value));
  }
}

TEST(ProjectText, ParsingFollowsScanf) {
  struct Case {
    const char* text;
    bool parsed;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The longest leading number counts and the rest is ignored: "1,5" stops at the comma and gives
  // 1. Hexadecimal is read as well, so "-0x1p-2" is -(1 * 2^-2) = -0.25. Overflow to infinity and
  // underflow to zero still count as parsed.
  const Case cases[] = {
      {"1.5", true, 1.5},
      {"  \t1.5e3 trailing", true, 1500.0},
      {"+2", true, 2.0},
      {"-0.25", true, -0.25},
      {".5", true, 0.5},
      {"5.", true, 5.0},
      {"1e", true, 1.0},
      {"1,5", true, 1.0},
      {"0x10", true, 16.0},
      {"-0x1p-2", true, -0.25},
      {"1e400", true, inf},
      {"-1e400", true, -inf},
      {"1e-400", true, 0.0},
      {"4.94066e-324", true, 5e-324},
      {"inf", true, inf},
      {"-Infinity", true, -inf},
      {"1e+40", true, 1e40},
      {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
      {"", false, 0.0},
      {"   ", false, 0.0},
      {"abc", false, 0.0},
      {"--1", false, 0.0},
      {"+-1", false, 0.0},
      {"- 1", false, 0.0},
  };
  for (const Case& c : cases) {
    // A value no case expects, which shows that a failed parse leaves the output untouched.
    double value = -99.0;
    EXPECT_EQ(ParseDouble(c.text, value), c.parsed) << c.text;
    EXPECT_EQ(value, c.parsed ? c.value : -99.0) << c.text;
    double scanned = -99.0;
    EXPECT_EQ(std::sscanf(c.text, "%lf", &scanned) == 1, c.parsed) << c.text;
  }
  double value = 0.0;
  // NaN equals nothing, itself included, and -0 equals 0, so neither could be checked by the
  // table's comparison.
  ASSERT_TRUE(ParseDouble("nan", value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_TRUE(ParseDouble("-0", value));
  EXPECT_TRUE(std::signbit(value));
  // Only the given text is read, not what lies behind it in memory.
  EXPECT_TRUE(ParseDouble(std::string_view("12345", 2), value));
  EXPECT_EQ(value, 12.0);

  struct IntCase {
    const char* text;
    bool parsed;
    int value;
  };
  // Numbers beyond int stop at its limits and still count as parsed; a sign without digits does
  // not.
  const IntCase ints[] = {
      {"1123", true, 1123},
      {"  200junk", true, 200},
      {"+3", true, 3},
      {"-7", true, -7},
      {"0000", true, 0},
      {"12.9", true, 12},
      {"99999999999", true, INT_MAX},
      {"-99999999999", true, INT_MIN},
      {"x1", false, 0},
      {"", false, 0},
      {"-", false, 0},
  };
  for (const IntCase& c : ints) {
    int parsed = -99;
    EXPECT_EQ(ParseInt(c.text, parsed), c.parsed) << c.text;
    EXPECT_EQ(parsed, c.parsed ? c.value : -99) << c.text;
  }
}

TEST(ProjectText, TextStaysWithDotsUnderACommaLocale) {
  test::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be had here";
  EXPECT_EQ(Printf("%g", 1.5), "1,5");  // the trap is armed
  EXPECT_EQ(G(1.5), "1.5");
  EXPECT_EQ(Fixed(35.5), "35.500000");
  double value = 0.0;
  ASSERT_TRUE(ParseDouble("1.5", value));
  EXPECT_EQ(value, 1.5);
  // 0x1.8p0 is 1 + 8/16 = 1.5. A strtod left to the comma locale would stop at the dot and give 1.
  ASSERT_TRUE(ParseDouble("0x1.8p0", value));  // the rare path through strtod
  EXPECT_EQ(value, 1.5);
}

std::vector<std::string> Lines(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // Switching from writing to reading needs a repositioning, and the reader must start at the
  // first byte.
  std::rewind(file);
  LineReader reader(file);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  std::fclose(file);
  return lines;
}

TEST(ProjectText, LinesLoseTheirEndsAndStayWhole) {
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines(""), L{});
  EXPECT_EQ(Lines("a\r\nb\nc"), (L{"a", "b", "c"}));
  // Three line ends make three empty lines; nothing is added after the last one.
  EXPECT_EQ(Lines("\n\r\n\n"), (L{"", "", ""}));
  EXPECT_EQ(Lines("a\rb\r\r\n"), (L{"a\rb\r"}));  // only the CR before the LF goes
  EXPECT_EQ(Lines("last\r"), (L{"last"}));
  // The lengths are given because a string built from a bare literal would end at the NUL.
  EXPECT_EQ(Lines(std::string("nul\0byte\n", 9)), (L{std::string("nul\0byte", 8)}));

  // Lines far longer than the read block, across block boundaries.
  const std::string longLine(300000, 'x');
  EXPECT_EQ(Lines("0\r\n" + longLine + "\r\n5\r\n"), (L{"0", longLine, "5"}));

  // Beyond the limit a line is cut, and the next line is still the next line.
  const std::string huge(LineReader::kMaxLine + 12345, 'y');
  const L cut = Lines("a\n" + huge + "\nb\n" + huge);
  // The checks below index up to cut[3], so a wrong count must end the test here.
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_EQ(cut[1], huge.substr(0, LineReader::kMaxLine));
  EXPECT_EQ(cut[2], "b");
  EXPECT_EQ(cut[3].size(), LineReader::kMaxLine);
}

TEST(ProjectText, PathsSplitAtBothSeparators) {
  struct Case {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  };
  // The four parts joined give the path again, separators included. Only the last dot of the name
  // starts the extension, a dot in a folder does not count, and a digit before a colon is no
  // drive.
  const Case cases[] = {
      {"/home/ann/front.jpg", "", "/home/ann/", "front", ".jpg"},
      {"C:\\survey\\front.JPG", "C:", "\\survey\\", "front", ".JPG"},
      {"c:front.bmp", "c:", "", "front", ".bmp"},
      {"d:/mixed\\dirs/a.b.jpg", "d:", "/mixed\\dirs/", "a.b", ".jpg"},
      {"front", "", "", "front", ""},
      {"dir.d/front", "", "dir.d/", "front", ""},
      {"/photos/", "", "/photos/", "", ""},
      {"1:x.jpg", "", "", "1:x", ".jpg"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

}  // namespace
}  // namespace korvanel
