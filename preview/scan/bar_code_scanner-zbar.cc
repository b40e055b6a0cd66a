#include <zbar.h>

#include "preview/scan/bar_code_scanner.h"

#include <algorithm>
#include <new>

#include "platform/shared_library.h"

// zbar's C++ header puts its C interface into a namespace of its own; here
// it is found as the global names it is in C.
using namespace zbar;  // NOLINT(google-build-using-namespace)

namespace lumvar::preview {

namespace {

// clang-format off
#define LUMVAR_ZBAR_FUNCTIONS(X)                                                        \
  X(zbar_image_scanner_create) X(zbar_image_scanner_set_config) X(zbar_image_scanner_destroy) \
  X(zbar_image_create) X(zbar_image_set_format) X(zbar_image_set_size) X(zbar_image_set_data) \
  X(zbar_image_destroy) X(zbar_scan_image) X(zbar_image_first_symbol) X(zbar_symbol_next)      \
  X(zbar_symbol_get_data) X(zbar_symbol_get_data_length) X(zbar_symbol_get_type)                 \
  X(zbar_symbol_get_loc_size) X(zbar_symbol_get_loc_x)
// clang-format on

struct ZbarLibrary {
  LUMVAR_ZBAR_FUNCTIONS(LUMVAR_FUNCTION_POINTER)
};

bool FindZbarFunctions(void* library, ZbarLibrary& table) {
  bool found = true;
  LUMVAR_ZBAR_FUNCTIONS(LUMVAR_FIND_FUNCTION)
  return found;
}

bool LoadZbar(ZbarLibrary& zbar) { return LoadFunctions("libzbar.so.0", zbar, FindZbarFunctions); }

}  // namespace

struct BarCodeScanner {
  ZbarLibrary zbar;
  zbar_image_scanner_t* scanner = nullptr;
};

void CloseBarCodeScanner::operator()(BarCodeScanner* scanner) const {
  if (scanner->scanner) scanner->zbar.zbar_image_scanner_destroy(scanner->scanner);
  delete scanner;
}

Result<ScannerHandle> OpenBarCodeScanner() {
  ScannerHandle handle(new BarCodeScanner);
  if (!LoadZbar(handle->zbar))
    return Failure{"--scan needs the zbar library (Debian package libzbar0), which cannot be loaded"};
  const ZbarLibrary& zbar = handle->zbar;
  handle->scanner = zbar.zbar_image_scanner_create();
  if (!handle->scanner) return Failure{"out of memory for zbar's scanner"};
  zbar.zbar_image_scanner_set_config(handle->scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar.zbar_image_scanner_set_config(handle->scanner, ZBAR_CODE39, ZBAR_CFG_ENABLE, 1);
  zbar.zbar_image_scanner_set_config(handle->scanner, ZBAR_CODE39, ZBAR_CFG_MIN_LEN, 0);
  return handle;
}

namespace {

// The image is destroyed however the decoding ends.
struct ZbarImage {
  const ZbarLibrary& zbar;
  zbar_image_t* image;
  ZbarImage(const ZbarLibrary& library, zbar_image_t* made) : zbar(library), image(made) {}
  ZbarImage(const ZbarImage&) = delete;
  ZbarImage& operator=(const ZbarImage&) = delete;
  ~ZbarImage() {
    if (image) zbar.zbar_image_destroy(image);
  }
};

Result<std::vector<std::string>> Decode(BarCodeScanner& scanner, const LightImage& image, ScanLines lines) {
  const ZbarLibrary& zbar = scanner.zbar;
  // zbar's X density is its columns, its Y density its rows.
  zbar.zbar_image_scanner_set_config(scanner.scanner, ZBAR_NONE, ZBAR_CFG_X_DENSITY, lines.columnStep);
  zbar.zbar_image_scanner_set_config(scanner.scanner, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, lines.rowStep);
  const ZbarImage picture{zbar, zbar.zbar_image_create()};
  if (!picture.image) return Failure{kOutOfMemory};
  zbar.zbar_image_set_format(picture.image, zbar_fourcc('Y', '8', '0', '0'));
  zbar.zbar_image_set_size(picture.image, static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  // zbar only reads the pixels: they stay the caller's, with no copy.
  zbar.zbar_image_set_data(picture.image, image.light.data(), image.light.size(), nullptr);
  std::vector<std::pair<int, std::string>> found;  // where each begins, and what it reads
  if (zbar.zbar_scan_image(scanner.scanner, picture.image) > 0) {
    for (const zbar_symbol_t* symbol = zbar.zbar_image_first_symbol(picture.image); symbol;
         symbol = zbar.zbar_symbol_next(symbol)) {
      if (zbar.zbar_symbol_get_type(symbol) != ZBAR_CODE39) continue;
      const int x = zbar.zbar_symbol_get_loc_size(symbol) > 0 ? zbar.zbar_symbol_get_loc_x(symbol, 0) : 0;
      found.emplace_back(x, std::string(zbar.zbar_symbol_get_data(symbol), zbar.zbar_symbol_get_data_length(symbol)));
    }
  }
  // zbar lists the symbols last found first.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> texts;
  texts.reserve(found.size());
  for (auto& symbol : found) texts.push_back(std::move(symbol.second));
  return texts;
}

}  // namespace

// No exception leaves the scanner: without memory for what zbar read, the
// run fails as it does without memory for zbar's image.
Result<std::vector<std::string>> DecodeCode39(BarCodeScanner& scanner, const LightImage& image, ScanLines lines) {
  try {
    return Decode(scanner, image, lines);
  } catch (const std::bad_alloc&) {
    return Failure{kOutOfMemory};
  }
}

}  // namespace lumvar::preview
