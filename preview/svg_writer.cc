#include "preview/svg_writer.h"

#include <algorithm>
#include <cstdio>

#include "platform/code_page_437.h"

namespace lumvar::preview {
namespace {

constexpr double kPointsPerInch = 72;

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
  const GlyphScale scale = ScaleForCell(font, run.cellWidth);
  // DEL is a character of code page 437 too, but not of XML.
  std::string text = run.text;
  std::replace(text.begin(), text.end(), '\x7F', '?');
  svg += "<text x=\"" + Number(run.x) + "\" y=\"" + Number(top + run.y + scale.baseline) + "\" font-size=\"" +
         Number(scale.emHeight) + "\" textLength=\"" + Number(run.cellWidth * static_cast<double>(run.text.size())) +
         "\" lengthAdjust=\"spacingAndGlyphs\">" + Escaped(TranslateToUtf8(text)) + "</text>\n";
}

}  // namespace

std::string SvgDocument(const std::vector<PageDrawing>& pages, const TextFont& font) {
  double width = 0, height = 0;
  for (const PageDrawing& page : pages) {
    width = std::max(width, page.width);
    height += page.height;
  }
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "pt\" height=\"" + Number(height) +
         "pt\" viewBox=\"0 0 " + Number(width) + " " + Number(height) + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  double top = 0;
  for (const PageDrawing& page : pages) {
    svg += "<g fill=\"#000\" shape-rendering=\"crispEdges\">\n";
    for (const Box& box : page.boxes)
      svg += "<rect x=\"" + Number(box.x0) + "\" y=\"" + Number(top + box.y0) + "\" width=\"" +
             Number(box.x1 - box.x0) + "\" height=\"" + Number(box.y1 - box.y0) + "\"/>\n";
    svg += "</g>\n";
    if (font.face && !page.texts.empty()) {
      svg += "<g fill=\"#000\" font-family=\"DejaVu Sans Mono, monospace\" xml:space=\"preserve\">\n";
      for (const TextRun& run : page.texts) AppendText(svg, run, top, font);
      svg += "</g>\n";
    }
    top += page.height;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace lumvar::preview
