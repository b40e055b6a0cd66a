#include "preview/picture/svg_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace lumvar::preview {
namespace {

std::string Number(double inches) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.4f", inches * kPointsPerInch);
  std::string number(text);
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number;
}

std::string Escaped(const std::string& utf8) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void AppendText(std::string& svg, const TextRun& run, double top, const TextFont& font) {
  const GlyphScale scale = ScaleOf(font, run);
  svg += "<text x=\"" + Number(run.x) + "\" y=\"" + Number(top + run.baseline) + "\" font-size=\"" +
         Number(scale.emHeight) + "\" textLength=\"" + Number(run.cellWidth * static_cast<double>(run.text.size())) +
         "\" lengthAdjust=\"spacingAndGlyphs\">" + Escaped(PrintedText(run.text)) + "</text>\n";
}

std::string PageElements(const PageDrawing& page, double top, const TextFont& font) {
  std::string svg = "<g fill=\"#000\" shape-rendering=\"crispEdges\">\n";
  for (const Box& box : page.boxes)
    svg += "<rect x=\"" + Number(box.x0) + "\" y=\"" + Number(top + box.y0) + "\" width=\"" + Number(box.x1 - box.x0) +
           "\" height=\"" + Number(box.y1 - box.y0) + "\"/>\n";
  svg += "</g>\n";
  if (font.face && !page.texts.empty()) {
    // The font the other writers draw with, then any monospaced one.
    svg += "<g fill=\"#000\" font-family=\"" + Escaped(font.family) + ", monospace\" xml:space=\"preserve\">\n";
    for (const TextRun& run : page.texts) AppendText(svg, run, top, font);
    svg += "</g>\n";
  }
  return svg;
}

}  // namespace

Result<Done> WriteSvg(const PagesMeasured& measured, const PageFeed& pages, const PictureSettings& settings,
                      const ByteSink& sink) {
  const std::size_t count = measured.count;
  const double width = measured.width, height = measured.height;
  if (count > kMostSvgPages)
    return Failure{"the SVG would have " + std::to_string(count) + " pages, more than " +
                   std::to_string(kMostSvgPages) + "; try --page and PDF"};
  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  head += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "pt\" height=\"" + Number(height) +
          "pt\" viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\">\n";
  head += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  if (Result<Done> written = sink(head); std::holds_alternative<Failure>(written)) return written;
  double top = 0;
  Result<Done> written = pages([&](const PageDrawing& page) {
    Result<Done> elements = sink(PageElements(page, top, *settings.font));
    top += page.height;
    return elements;
  });
  if (std::holds_alternative<Failure>(written)) return written;
  return sink("</svg>\n");
}

}  // namespace lumvar::preview
