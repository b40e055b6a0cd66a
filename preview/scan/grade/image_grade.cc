#include "preview/scan/grade/image_grade.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/millimetres.h"
#include "preview/scan/grade/code39_reference_decode.h"
#include "preview/scan/grade/grade_scale.h"
#include "preview/scan/grade/profile_grade.h"

namespace lumvar::grade {
namespace {

constexpr int kCharacterElements = 10;  // nine and the gap after them
// A line whose light and dark differ less holds no symbol.
constexpr double kLeastLineContrast = 0.2;

// The image as reflectances, seen along its rows or along its columns.
struct View {
  int length = 0, lines = 0;  // along a line, and how many lines
  bool columns = false;
  const std::vector<double>* reflectance = nullptr;
  int width = 0;
  double At(int along, int line) const {
    return columns ? (*reflectance)[static_cast<std::size_t>(along) * width + line]
                   : (*reflectance)[static_cast<std::size_t>(line) * width + along];
  }
};

// Where one line reads a symbol: from its first bar's left edge to its
// last bar's right edge, in pixels.
struct LineHit {
  int line = 0;
  double first = 0, last = 0;
  std::string text;
  double narrow = 0;
};

struct Run {
  double start = 0, width = 0;
  bool dark = false;
};

std::vector<Run> RunsOf(const View& view, int line, double threshold) {
  std::vector<Run> runs;
  for (int i = 0; i < view.length; ++i) {
    const bool dark = view.At(i, line) < threshold;
    if (runs.empty() || runs.back().dark != dark)
      runs.push_back({static_cast<double>(i), 1, dark});
    else
      runs.back().width += 1;
  }
  return runs;
}

// The start/stop character read right to left: the character whose
// pattern is its pattern turned round.
const unsigned char kStarBackwards = [] {
  const std::array<double, 9> reversed{1, 1, 2, 1, 2, 1, 1, 2, 1};  // '*' is n w n n w n w n n
  return ReadCode39Character(reversed.data());
}();

// Every symbol that the line reads, from a start character to a stop
// character, either way round.
std::vector<LineHit> ReadLine(const View& view, int line) {
  double lo = 1, hi = 0;
  for (int i = 0; i < view.length; ++i) lo = std::min(lo, view.At(i, line)), hi = std::max(hi, view.At(i, line));
  if (hi - lo < kLeastLineContrast) return {};
  const std::vector<Run> runs = RunsOf(view, line, (lo + hi) / 2);
  std::vector<LineHit> hits;
  const int n = static_cast<int>(runs.size());
  std::vector<double> widths(runs.size());
  for (int i = 0; i < n; ++i) widths[i] = runs[i].width;
  for (int i = 1; i + kCharacterElements - 1 <= n; ++i) {
    if (!runs[i].dark) continue;
    // '*' forwards reads as '*'; read backwards its pattern is another
    // character's, so a symbol read right to left begins with that.
    const unsigned char first = ReadCode39Character(&widths[i]);
    if (first != '*' && first != kStarBackwards) continue;
    int end = i + kCharacterElements - 1;  // one past the last element
    bool closed = false;
    while (end + kCharacterElements <= n) {
      const unsigned char c = ReadCode39Character(&widths[end + 1]);
      if (c == 0) break;
      end += kCharacterElements;
      if (c == first) {
        std::vector<double> symbol(widths.begin() + i, widths.begin() + end);
        const Code39Decode decode = DecodeCode39(symbol);
        if (decode.decodes) {
          hits.push_back(
              {line, runs[i].start, runs[end - 1].start + runs[end - 1].width, decode.text, decode.narrowWidth});
          closed = true;
        }
        break;
      }
    }
    if (closed) i = end - 1;
  }
  return hits;
}

// Hits on neighbouring lines that read the same text at the same place.
struct Found {
  int top = 0, bottom = 0;
  double first = 0, last = 0;
  std::string text;
  double narrow = 0;
  int count = 0;
};

std::vector<Found> FindSymbols(const View& view) {
  std::vector<Found> found;
  for (int line = 0; line < view.lines; ++line) {
    for (const LineHit& hit : ReadLine(view, line)) {
      auto same = std::find_if(found.begin(), found.end(), [&](const Found& f) {
        return f.text == hit.text && f.bottom >= line - 2 && hit.first < f.last && hit.last > f.first;
      });
      if (same == found.end()) {
        found.push_back({line, line, hit.first, hit.last, hit.text, 0, 0});
        same = found.end() - 1;
      }
      same->bottom = line;
      same->first = std::min(same->first, hit.first);
      same->last = std::max(same->last, hit.last);
      same->narrow += hit.narrow;
      ++same->count;
    }
  }
  for (Found& f : found) f.narrow /= f.count;
  return found;
}

// The mean reflectance over a disc of the diameter centred on each pixel
// of the line from a to b, in pixels.
std::vector<double> ProfileThrough(const View& view, int line, int a, int b, double diameter) {
  const double r = std::max(0.5, diameter / 2);
  const int reach = static_cast<int>(std::floor(r));
  std::vector<double> sum(b - a, 0.0);
  double weight = 0;
  for (int dy = -reach; dy <= reach; ++dy) {
    const int row = std::clamp(line + dy, 0, view.lines - 1);
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - dy * dy))));
    for (int i = a; i < b; ++i)
      for (int k = -half; k <= half; ++k) sum[i - a] += view.At(std::clamp(i + k, 0, view.length - 1), row);
    weight += 2 * half + 1;
  }
  for (double& s : sum) s /= weight;
  return sum;
}

GradedSymbol GradeFound(const View& view, const Found& f, const ImageGradeSettings& settings) {
  GradedSymbol symbol;
  symbol.text = f.text;
  const double mmPerPixel = settings.dpi ? kMillimetresPerInch / *settings.dpi : 0;
  double diameter = kApertureOfX * f.narrow;  // pixels
  if (settings.dpi) {
    symbol.x = f.narrow * mmPerPixel;
    symbol.aperture = settings.apertureMils ? ApertureOfMils(*settings.apertureMils) : ApertureForX(symbol.x);
    diameter = symbol.aperture.diameter / mmPerPixel;
  } else {
    symbol.x = f.narrow;
  }
  const double reach = kProfileQuietModules * f.narrow;
  std::vector<ProfileGrade> scans;
  const int height = f.bottom - f.top + 1;
  for (int k = 0; k < kScanLines; ++k) {
    const int line = f.top + static_cast<int>(std::floor(ScanLineHeight(k) * height));
    // The quiet zones end at the next ink along the line, or the edge.
    double lo = 1, hi = 0;
    for (int i = 0; i < view.length; ++i) lo = std::min(lo, view.At(i, line)), hi = std::max(hi, view.At(i, line));
    const double threshold = (lo + hi) / 2;
    int a = static_cast<int>(f.first), b = static_cast<int>(std::ceil(f.last));
    const int leftmost = std::max(0, static_cast<int>(f.first - reach));
    while (a > leftmost && view.At(a - 1, line) >= threshold) --a;
    const int rightmost = std::min(view.length, static_cast<int>(std::ceil(f.last + reach)));
    while (b < rightmost && view.At(b, line) >= threshold) ++b;
    ScanProfile profile{ProfileThrough(view, line, a, b, diameter), settings.dpi ? mmPerPixel : 1.0,
                        settings.dpi ? symbol.x : f.narrow};
    scans.push_back(GradeProfile(profile));
  }
  symbol.grade = GradeSymbol(scans);
  return symbol;
}

}  // namespace

std::vector<GradedSymbol> GradeImage(const GreyImage& image, const ImageGradeSettings& settings) {
  if (image.width <= 0 || image.height <= 0) return {};
  std::array<long long, 256> histogram{};
  for (const unsigned char g : image.grey) ++histogram[g];
  const long long bound = static_cast<long long>(kWhitePercentile * static_cast<double>(image.grey.size()));
  int white = 255;
  for (long long below = 0, level = 0; level < 256; ++level) {
    below += histogram[level];
    if (below > bound) {
      white = static_cast<int>(level);
      break;
    }
  }
  white = std::max(white, 1);
  std::vector<double> reflectance(image.grey.size());
  for (std::size_t i = 0; i < image.grey.size(); ++i)
    reflectance[i] = std::min(1.0, image.grey[i] / static_cast<double>(white));
  std::vector<GradedSymbol> graded;
  for (const bool columns : {false, true}) {
    const View view{columns ? image.height : image.width, columns ? image.width : image.height, columns, &reflectance,
                    image.width};
    for (const Found& f : FindSymbols(view)) graded.push_back(GradeFound(view, f, settings));
  }
  return graded;
}

}  // namespace lumvar::grade
