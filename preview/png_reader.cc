#include "preview/png_reader.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/millimetres.h"

namespace lumvar::preview {
namespace {

constexpr double kMetresPerInch = kMillimetresPerInch / 1000;
// Larger than a flatbed's page at 1200 dpi is no scan of a label.
constexpr long long kMostPixels = 20000LL * 20000;

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

[[noreturn]] void FailQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarnNot(png_structp, png_const_charp) {}

// What libpng reads; no object with a destructor lives across its jumps.
struct PngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngDecoder() = default;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The header: false when it is no PNG, or too large. passes: how often the
// rows are read, seven times for an interlaced image.
bool ReadHeader(PngDecoder& d, std::FILE* file, png_uint_32& width, png_uint_32& height, GreyPicture& picture,
                int& passes) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_init_io(d.png, file);
  png_read_info(d.png, d.info);
  width = png_get_image_width(d.png, d.info);
  height = png_get_image_height(d.png, d.info);
  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  if (png_get_pHYs(d.png, d.info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER && xRes > 0)
    picture.dpi = xRes * kMetresPerInch;
  png_set_expand(d.png);
  png_set_strip_16(d.png);
  png_set_rgb_to_gray_fixed(d.png, 1, -1, -1);
  png_color_16 paper{};
  paper.gray = 0xFF, paper.red = 0xFF, paper.green = 0xFF, paper.blue = 0xFF;
  png_set_background(d.png, &paper, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  return png_get_channels(d.png, d.info) == 1;
}

// Each pass fills in more of each row over what the passes before left.
bool ReadRows(PngDecoder& d, unsigned char* grey, png_uint_32 width, png_uint_32 height, int passes) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(d.png, grey + static_cast<std::size_t>(y) * width, nullptr);
  return true;
}

}  // namespace

Result<GreyPicture> ReadGreyPng(const std::string& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Failure{"cannot read '" + path + "': " + std::strerror(errno)};
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
    return Failure{"'" + path + "' is no PNG image (--grade reads PNG only)"};
  PngDecoder d;
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, WarnNot);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.png || !d.info) return Failure{"out of memory"};
  png_set_sig_bytes(d.png, 8);
  GreyPicture picture;
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  if (!ReadHeader(d, file.get(), width, height, picture, passes))
    return Failure{"'" + path + "' is a damaged PNG image"};
  if (static_cast<long long>(width) * height > kMostPixels)
    return Failure{"'" + path + "' is too large to grade: " + std::to_string(width) + " by " + std::to_string(height) +
                   " pixels"};
  picture.image.width = static_cast<int>(width);
  picture.image.height = static_cast<int>(height);
  picture.image.grey.assign(static_cast<std::size_t>(width) * height, 0xFF);
  if (!ReadRows(d, picture.image.grey.data(), width, height, passes))
    return Failure{"'" + path + "' is a damaged PNG image"};
  return picture;
}

}  // namespace lumvar::preview
