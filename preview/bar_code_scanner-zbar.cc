#include <dlfcn.h>
#include <zbar.h>

#include "preview/bar_code_scanner.h"

namespace lumvar::preview {
// zbar's C++ header puts its C interface into a namespace of its own.
using namespace zbar;  // NOLINT(google-build-using-namespace)

namespace {

// clang-format off
#define LUMVAR_ZBAR_FUNCTIONS(X)                                                        \
  X(zbar_image_scanner_create) X(zbar_image_scanner_set_config) X(zbar_image_scanner_destroy) \
  X(zbar_image_create) X(zbar_image_set_format) X(zbar_image_set_size) X(zbar_image_set_data) \
  X(zbar_image_destroy) X(zbar_scan_image) X(zbar_image_first_symbol) X(zbar_symbol_next)      \
  X(zbar_symbol_get_data) X(zbar_symbol_get_data_length) X(zbar_symbol_get_type)
// clang-format on

struct ZbarLibrary {
#define LUMVAR_ZBAR_POINTER(name) decltype(&zbar::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  LUMVAR_ZBAR_FUNCTIONS(LUMVAR_ZBAR_POINTER)
#undef LUMVAR_ZBAR_POINTER
};

bool LoadZbar(ZbarLibrary& zbar) {
  void* library = dlopen("libzbar.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  bool complete = true;
#define LUMVAR_ZBAR_LOOKUP(name)                                              \
  zbar.name = reinterpret_cast<decltype(&zbar::name)>(dlsym(library, #name)); \
  complete = complete && zbar.name;
  LUMVAR_ZBAR_FUNCTIONS(LUMVAR_ZBAR_LOOKUP)
#undef LUMVAR_ZBAR_LOOKUP
  return complete;
}

}  // namespace

bool ScannerSupported() { return true; }

std::vector<std::string> ScanRaster(const Raster& raster, std::string& error) {
  ZbarLibrary zbar;
  if (!LoadZbar(zbar)) {
    error = "--scan needs the zbar library (Debian package libzbar0), which cannot be loaded";
    return {};
  }
  zbar_image_scanner_t* scanner = zbar.zbar_image_scanner_create();
  zbar.zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar.zbar_image_scanner_set_config(scanner, ZBAR_CODE39, ZBAR_CFG_ENABLE, 1);
  zbar.zbar_image_scanner_set_config(scanner, ZBAR_CODE39, ZBAR_CFG_MIN_LEN, 0);
  zbar_image_t* image = zbar.zbar_image_create();
  zbar.zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar.zbar_image_set_size(image, static_cast<unsigned>(raster.width), static_cast<unsigned>(raster.height));
  // zbar reads light, not ink.
  std::vector<unsigned char> light(raster.ink.get(), raster.ink.get() + raster.Size());
  for (unsigned char& pixel : light) pixel = static_cast<unsigned char>(255 - pixel);
  zbar.zbar_image_set_data(image, light.data(), light.size(), nullptr);
  std::vector<std::string> found;
  if (zbar.zbar_scan_image(scanner, image) > 0) {
    for (const zbar_symbol_t* symbol = zbar.zbar_image_first_symbol(image); symbol;
         symbol = zbar.zbar_symbol_next(symbol)) {
      if (zbar.zbar_symbol_get_type(symbol) != ZBAR_CODE39) continue;
      found.emplace_back(zbar.zbar_symbol_get_data(symbol), zbar.zbar_symbol_get_data_length(symbol));
    }
  }
  zbar.zbar_image_destroy(image);
  zbar.zbar_image_scanner_destroy(scanner);
  return found;
}

}  // namespace lumvar::preview
