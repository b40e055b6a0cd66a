// A PNG read back as grey pixels, for tests that measure pictures.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lumvar::testing {

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;  // 0 black, 255 white
  bool Ink(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x] < 128; }
};

// The picture in an open file, or an empty one when it is no PNG.
inline Png ReadPngFrom(FILE* file) {
  Png image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};  // the test fails on the empty image
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // Every kind of PNG as RGBA; what is transparent is paper.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  image.grey.resize(static_cast<std::size_t>(image.width) * image.height);
  std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 4);
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* pixel = &row[static_cast<std::size_t>(x) * 4];
      const int grey = (pixel[0] * 299 + pixel[1] * 587 + pixel[2] * 114) / 1000;
      image.grey[static_cast<std::size_t>(y) * image.width + x] =
          static_cast<unsigned char>(pixel[3] < 128 ? 255 : grey);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

inline Png ReadPng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  Png image = ReadPngFrom(file);
  std::fclose(file);
  return image;
}

}  // namespace lumvar::testing
