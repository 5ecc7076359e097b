#include "image/raster_image.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "framework/file_open.h"
#include "framework/replacing_file.h"
#include "image/image_file_codec.h"
#include "image/raster_layout.h"

namespace korvanel {
namespace {

// Large pictures get a mapping of their own with transparent huge pages: a fresh 6000 x 4000
// photograph then costs 36 page faults instead of 18 000, which made first loads about 20 ms
// faster. Sanitizer builds keep everything on the heap, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANEL_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANEL_HEAP_ONLY 1
#endif
#endif
#ifdef KORVANEL_HEAP_ONLY
constexpr std::uint64_t kMappedFrom = UINT64_MAX;
#else
constexpr std::uint64_t kMappedFrom = std::uint64_t{4} << 20;
#endif

// The readers in the order they are tried; a probe that does not find its signature leaves the
// file to the next. Every codec operation rewinds the file itself.
using Probe = bool (ImageFileCodec::*)(std::FILE*);
using Read = bool (ImageFileCodec::*)(std::FILE*, std::uint8_t*);
struct Format {
  Probe probe;
  Read read;
};
constexpr Format kFormats[] = {
    {&ImageFileCodec::ProbeBmp, &ImageFileCodec::ReadBmp},
    {&ImageFileCodec::ProbeJpeg, &ImageFileCodec::ReadJpeg},
    {&ImageFileCodec::ProbePng, &ImageFileCodec::ReadPng},
    {&ImageFileCodec::ProbeTiff, &ImageFileCodec::ReadTiff},
};

bool Probed(ImageFileCodec& codec, const Format& format, std::FILE* file) {
  return (codec.*format.probe)(file) && !codec.failed;
}

// Runs `use(file)` on the regular file at `path` and closes it, also when `use` throws; `failed`
// when the path is not a regular file that can be opened for reading (`failure` says why).
template <class Result, class Use>
Result WithRegularFile(const std::string& path, Result failed, Use use,
                       OpenFailure* failure = nullptr) {
  // Only a regular file: a directory fails to read in odd ways, a pipe may never end.
  std::FILE* file = OpenRegularFileForReading(path, failure);
  if (file == nullptr) return failed;
  struct Close {
    void operator()(std::FILE* open) const { std::fclose(open); }
  };
  const std::unique_ptr<std::FILE, Close> closer(file);
  return use(file);
}

}  // namespace

void RasterMemoryRelease::operator()(std::uint8_t* memory) const {
  if (mappedBytes > 0) {
    munmap(memory, mappedBytes);
  } else {
    std::free(memory);
  }
}

RasterImage::RasterImage(int width, int height, RasterBudget* budget) : budget_(budget) {
  Resize(width, height);
}

RasterImage::~RasterImage() {
  bits_.reset();
  if (budget_ != nullptr) budget_->Give(charged_);
}

RasterImage::RasterImage(RasterImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      bits_(std::move(other.bits_)),
      budget_(std::exchange(other.budget_, nullptr)),
      charged_(std::exchange(other.charged_, 0)) {}

RasterImage& RasterImage::operator=(RasterImage&& other) noexcept {
  if (this == &other) return *this;
  bits_ = std::move(other.bits_);
  if (budget_ != nullptr) budget_->Give(charged_);
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  stride_ = std::exchange(other.stride_, 0);
  budget_ = std::exchange(other.budget_, nullptr);
  charged_ = std::exchange(other.charged_, 0);
  return *this;
}

void RasterImage::Resize(int width, int height) {
  if (!RasterSizeAllowed(width, height)) throw std::bad_alloc();
  const std::uint64_t stride = RasterStride(width);
  const std::uint64_t bytes = RasterBytes(width, height);
  // The new memory is had before the old is given up: both count until then.
  BudgetHold taken(budget_, bytes);
  // Both kinds of memory come zeroed (black) without writing every byte first.
  std::unique_ptr<std::uint8_t[], RasterMemoryRelease> bits;
  if (bytes >= kMappedFrom) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    madvise(memory, bytes, MADV_HUGEPAGE);  // advice only: no huge pages is fine too
    bits = std::unique_ptr<std::uint8_t[], RasterMemoryRelease>(static_cast<std::uint8_t*>(memory),
                                                                RasterMemoryRelease{bytes});
  } else if (bytes > 0) {
    bits.reset(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
    if (!bits) throw std::bad_alloc();
  }
  bits_ = std::move(bits);
  width_ = width;
  height_ = height;
  stride_ = static_cast<int>(stride);
  taken.Keep();
  if (budget_ != nullptr) budget_->Give(std::exchange(charged_, bytes));
}

std::string TooLargeReason(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) +
         " pixels, larger than the 1 GiB a photograph may take";
}

bool RasterImage::LoadFromFile(std::FILE* file, std::string* reason) {
  std::string refusal;  // of the reader whose signature the file has
  // The file's first bytes pick the format, whatever its name says.
  for (const Format& format : kFormats) {
    ImageFileCodec codec;
    if (!Probed(codec, format, file)) {
      if (refusal.empty()) refusal = codec.reason;
      continue;
    }
    // The decoder's memory is counted before the raster's, both before either is allocated.
    const BudgetHold working(budget_, codec.workingBytes);
    if (codec.width != width_ || codec.height != height_) Resize(codec.width, codec.height);
    if ((codec.*format.read)(file, bits_.get()) && !codec.failed) return true;
    if (refusal.empty()) refusal = codec.reason;
  }
  if (reason != nullptr) *reason = refusal.empty() ? "not a picture file" : refusal;
  return false;
}

bool RasterImage::LoadFromPath(const std::string& path, std::string* reason) {
  OpenFailure failure;
  const bool loaded = WithRegularFile(
      path, false, [&](std::FILE* file) { return LoadFromFile(file, reason); }, &failure);
  if (!loaded && reason != nullptr && (failure.error != 0 || failure.Elsewise())) {
    *reason = failure.Reason();
  }
  return loaded;
}

std::optional<PictureMemory> ProbePictureMemory(std::FILE* file) {
  for (const Format& format : kFormats) {
    ImageFileCodec codec;
    if (Probed(codec, format, file)) {
      return PictureMemory{RasterBytes(codec.width, codec.height), codec.workingBytes};
    }
  }
  return std::nullopt;
}

std::optional<PictureMemory> ProbePictureMemory(const std::string& path) {
  return WithRegularFile(path, std::optional<PictureMemory>(),
                         [](std::FILE* file) { return ProbePictureMemory(file); });
}

bool RasterImage::SaveJpeg(std::FILE* file, int quality) const {
  ImageFileCodec codec;
  return codec.WriteJpeg(file, bits_.get(), width_, height_, quality);
}

bool RasterImage::SaveJpeg(ReplacingFile& out, int quality) const {
  std::FILE* file = out.Stream();
  errno = 0;
  if (file != nullptr && SaveJpeg(file, quality)) return true;
  out.Failed();
  return false;
}

bool RasterImage::EncodeJpeg(std::vector<std::uint8_t>& out, int quality) const {
  out.clear();
  // A memory stream gives the encoder the FILE it writes to, so both paths make the same bytes.
  char* memory = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&memory, &size);
  if (stream == nullptr) return false;
  const bool written = SaveJpeg(stream, quality);
  // A stream that cannot grow fails at a write or at the close.
  const bool ok = std::fclose(stream) == 0 && written;
  try {
    if (ok) out.assign(memory, memory + size);
  } catch (...) {
    std::free(memory);
    throw;
  }
  std::free(memory);
  return ok;
}

}  // namespace korvanel
