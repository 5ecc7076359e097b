// Text of project files and window titles: numbers written and read exactly as "%d", "%g", "%f"
// and "%lf" do in the "C" locale, whatever locale the process runs in (the application adopts the
// user's, where printf would write "1,5"); whole lines of any length; the parts of a stored
// photograph path, which may have been written on Windows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvanel {

// Room for any formatted number: "%f" of -DBL_MAX is 317 characters.
inline constexpr std::size_t kNumberTextSize = 330;

// printf into a string as long as the text, in the process locale: for messages, which may name
// a photograph of any length; file formats use the functions below.
template <class... Args>
std::string FormatText(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// Each writes the number at out (kNumberTextSize bytes of room), returns the end, writes no NUL.
char* FormatInt(char* out, int value);                     // "%d"
char* FormatG(char* out, double value);                    // "%g"
char* FormatFixed(char* out, double value, int decimals);  // "%.*f"; "%f" and "%lf" are 6

void AppendInt(std::string& out, int value);
void AppendG(std::string& out, double value);
void AppendFixed(std::string& out, double value, int decimals);

// Text for a stdio stream, collected in a block and handed over in large writes, numbers in the
// forms above; after the first failed write nothing more is written and error() tells its errno.
// Without a stream (nullptr) the text is dropped.
class TextWriter {
 public:
  explicit TextWriter(std::FILE* file);
  TextWriter(TextWriter&&) noexcept;
  TextWriter& operator=(TextWriter&&) noexcept;
  ~TextWriter();  // drops what Flush has not written

  void Put(std::string_view text);
  void PutInt(long long value);                   // "%lld"
  void PutG(double value);                        // "%g"
  void PutFixed(double value, int decimals = 6);  // "%.*f"

  // Hands the collected text to the stream; false when any write so far failed.
  bool Flush();
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} << 10;
  void Reserve() {
    if (kBufferSize - used_ < kNumberTextSize) Flush();
  }
  void Write(const char* data, std::size_t size);

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// "%d": skips leading white space, takes a sign and digits and ignores what follows. Values
// beyond the int range are clamped. False, leaving value alone, when no digit comes.
bool ParseInt(std::string_view text, int& value);
// "%lf": skips leading white space and takes the longest number (decimal, hexadecimal, "inf",
// "nan"), ignoring what follows; a magnitude beyond the double range gives an infinity. False,
// leaving value alone, when no number comes.
bool ParseDouble(std::string_view text, double& value);

// Reads a file line by line, each without its LF and a CR before it, so files with CR LF and
// with LF alone read the same. Lines are kept whole up to kMaxLine bytes (far beyond any path
// or number); the rest of a longer line is skipped, so no input makes memory grow without bound.
class LineReader {
 public:
  static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

  explicit LineReader(std::FILE* file);
  // False at the end of the file; a last line without LF still counts. The text stays valid
  // until the next call.
  bool Next(std::string_view& line);

 private:
  bool Fill();

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // start of the unread text
  std::size_t scan_ = 0;   // where the search for LF goes on
  std::size_t end_ = 0;    // end of the text in the buffer
  bool atEnd_ = false;
  bool skipping_ = false;  // dropping the rest of an over-long line
};

}  // namespace korvanel
