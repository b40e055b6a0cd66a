// --grade on pictures of the labels that the real lumvar prints, drawn by
// the preview at 300 to 1200 dpi, their bars grown by whole pixels as toner grows
// them, and turned to each of the four orientations: the grade agrees with
// what --scan predicts for the same bars.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/png_image.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::Png;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr int kQuarterInch = 150;  // pixels, at 600 dpi

using testing::RunPreview;

// A grey PNG, with its resolution stated when dpi is not 0; interlaced
// (Adam7) when asked.
void WritePng(const Png& image, const std::string& path, int dpi, bool interlaced = false) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "cannot write " << path;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (dpi > 0) {
    const auto perMetre = static_cast<png_uint_32>(dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // Every pass of an interlaced image goes through all the rows.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < image.height; ++y)
      png_write_row(png, const_cast<png_bytep>(&image.grey[static_cast<std::size_t>(y) * image.width]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// White on every side: the paper beyond the picture's print.
Png Padded(const Png& image, int margin) {
  Png padded;
  padded.width = image.width + 2 * margin;
  padded.height = image.height + 2 * margin;
  padded.grey.assign(static_cast<std::size_t>(padded.width) * padded.height, 255);
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.grey[static_cast<std::size_t>(y) * image.width], image.width,
                &padded.grey[static_cast<std::size_t>(y + margin) * padded.width + margin]);
  return padded;
}

// Ink grown by g pixels on every side.
Png Grown(const Png& image, int g) {
  Png grown = image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!image.Ink(x, y)) continue;
      for (int dy = -g; dy <= g; ++dy)
        for (int dx = -g; dx <= g; ++dx) {
          const int gx = x + dx, gy = y + dy;
          if (gx >= 0 && gy >= 0 && gx < image.width && gy < image.height)
            grown.grey[static_cast<std::size_t>(gy) * image.width + gx] = 0;
        }
    }
  return grown;
}

// Turned a quarter clockwise, `quarters` times.
Png Turned(const Png& image, int quarters) {
  Png turned = image;
  for (int q = 0; q < quarters; ++q) {
    Png next;
    next.width = turned.height;
    next.height = turned.width;
    next.grey.resize(turned.grey.size());
    for (int y = 0; y < turned.height; ++y)
      for (int x = 0; x < turned.width; ++x)
        next.grey[static_cast<std::size_t>(x) * next.width + (turned.height - 1 - y)] =
            turned.grey[static_cast<std::size_t>(y) * turned.width + x];
    turned = std::move(next);
  }
  return turned;
}

struct GradeBlock {
  std::string grade, parameters;
};

// The blocks of a report, each the two lines after the one that names it.
std::vector<GradeBlock> Blocks(const std::string& report, const std::string& opening) {
  std::istringstream lines(report);
  std::vector<GradeBlock> blocks;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(opening, 0) != 0) continue;
    GradeBlock block;
    std::getline(lines, block.grade);
    std::getline(lines, block.parameters);
    blocks.push_back(block);
  }
  return blocks;
}

// "grade 3.4/10/660 (B)" -> 3.4; the value after a parameter's name.
double NumberAfter(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name);
  return at == std::string::npos ? -1 : std::stod(line.substr(at + name.size()));
}

char LetterAfter(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name);
  if (at == std::string::npos) return '?';
  const std::size_t open = line.find('(', at);
  return open == std::string::npos ? '?' : line[open + 1];
}

// The grade and decodability of a picture against the prediction, within
// 0.5 of a grade and a pixel's worth of decodability: the picture's grid
// moves each edge by up to half a pixel, so an element by up to a pixel,
// of a margin of (N - 1) X / 2 = X / 2 for lumvar's N of 2.
TEST(GradeImageEndToEndTest, AgreesWithThePredictionInEveryOrientation) {
  struct Case {
    bool hp;
    int grow;  // pixels
    int dpi = 600;
    int orientations = 4;
    bool tall = false;  // lumvar --tall: one block of bars, on either printer
  };
  // Grown by a pixel at 600 dpi, the LaserJet's X of 10 pixels leaves
  // decodability at exactly 0.50, a boundary that the picture's grid may
  // put either side; by two, 0.06 (F). The Epson X of 17.5 pixels, grown
  // by one and two: 0.71 (A) and 0.43 (C). At 300 and 1200 dpi, as drawn.
  const Case cases[] = {{true, 0},
                        {true, 2},
                        {false, 0},
                        {false, 1},
                        {false, 2},
                        {true, 0, 300},
                        {false, 0, 300},
                        {true, 0, 1200, 2},
                        {false, 0, 1200, 2},
                        {true, 0, 600, 4, true},
                        {false, 0, 600, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hp ? "HP" : "Epson") + (c.tall ? " --tall" : "") + " grown " + std::to_string(c.grow) +
                 " px at " + std::to_string(c.dpi) + " dpi");
    const std::string dpi = std::to_string(c.dpi);
    // X: a LaserJet's 1/60 inch, 1/50 inch with --tall; Epson's 7/240.
    const double pixelsPerModule = (c.hp ? (c.tall ? 1.0 / 50 : 1.0 / 60) : 7.0 / 240) * c.dpi;
    TempDir dir;
    const std::string stream = dir.File("label.prn");
    std::vector<std::string> args = {"HELLO"};
    if (c.tall) args.insert(args.begin(), "--tall");
    if (c.hp) args.push_back("/HP");
    ASSERT_EQ(RunLumvar(args, {{"LUMVAR_PRINTER", stream}}).status, 0);
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.6f", c.grow * 25.4 / c.dpi);
    const RunOutcome predicted = RunPreview({"--scan", "--as-drawn", "--toner-gain", gain, stream});
    const std::vector<GradeBlock> prediction = Blocks(predicted.output, "label 1 ");
    ASSERT_EQ(prediction.size(), 1u) << predicted.output << predicted.errors;

    const std::string drawn = dir.File("label.png");
    ASSERT_EQ(RunPreview({"-r", dpi, "-o", drawn, stream}).status, 0);
    // A quarter inch of paper around the picture, which is cut to its
    // print: the Epson label's right quiet zone is then 0.44 in, 15 X.
    Png turned = Grown(Padded(testing::ReadPng(drawn), c.dpi / 4), c.grow);
    for (int quarters = 0; quarters < c.orientations; ++quarters) {
      if (quarters > 0) turned = Turned(turned, 1);
      SCOPED_TRACE(std::to_string(90 * quarters) + " degrees");
      const std::string image = dir.File("turned.png");
      WritePng(turned, image, c.dpi);
      const RunOutcome outcome = RunPreview({"--grade", image});
      const std::vector<GradeBlock> measured = Blocks(outcome.output, "symbol ");
      // A LaserJet's label is two rows of bars, each a symbol, unless --tall
      // joins them.
      ASSERT_EQ(measured.size(), c.hp && !c.tall ? 2u : 1u) << outcome.output << outcome.errors;
      EXPECT_NE(outcome.output.find("symbol 1 \"HELLO\":\n"), std::string::npos) << outcome.output;
      for (const GradeBlock& block : measured) {
        EXPECT_NEAR(NumberAfter(block.grade, "grade "), NumberAfter(prediction[0].grade, "grade "), 0.5)
            << block.grade << "\nagainst " << prediction[0].grade;
        EXPECT_EQ(block.grade.substr(block.grade.find('/'), 8),
                  prediction[0].grade.substr(prediction[0].grade.find('/'), 8));
        EXPECT_NEAR(NumberAfter(block.parameters, "decodability "),
                    NumberAfter(prediction[0].parameters, "decodability "), 2 / pixelsPerModule + 0.01)
            << block.parameters << "\nagainst " << prediction[0].parameters;
        EXPECT_EQ(LetterAfter(block.parameters, "quiet zones"), LetterAfter(prediction[0].parameters, "quiet zones"));
      }
    }
  }
}

// The resolution from --dpi over the file's, from the file, or none: then
// the aperture is 0.8 X and X is in pixels. --aperture needs a resolution.
TEST(GradeImageEndToEndTest, ResolutionAndApertureOfTheImage) {
  TempDir dir;
  const std::string stream = dir.File("label.prn");
  ASSERT_EQ(RunLumvar({"HELLO", "/HP"}, {{"LUMVAR_PRINTER", stream}}).status, 0);
  const std::string drawn = dir.File("label.png");
  ASSERT_EQ(RunPreview({"-r", "600", "-o", drawn, stream}).status, 0);
  const Png png = Padded(testing::ReadPng(drawn), kQuarterInch);
  const std::string stated = dir.File("stated.png"), unstated = dir.File("unstated.png");
  const std::string interlaced = dir.File("interlaced.png");
  WritePng(png, stated, 600);
  WritePng(png, unstated, 0);
  WritePng(png, interlaced, 600, true);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstBlockGrade;
  };
  const Case cases[] = {
      {{"--grade", stated}, 0, "  grade 4.0/10/660 (A), measured at 600 dpi"},
      {{"--grade", unstated, "--dpi", "600"}, 0, "  grade 4.0/10/660 (A), measured at 600 dpi"},
      {{"--grade", stated, "--aperture", "6"}, 0, "  grade 4.0/06/660 (A), measured at 600 dpi"},
      {{"--grade", unstated}, 0, "  grade 4.0/0.8X/660 (A), measured at an unknown resolution"},
      // A resolution of 1200 dpi halves X, and the aperture is 05.
      {{"--grade", stated, "--dpi", "1200"}, 0, "  grade 4.0/05/660 (A), measured at 1200 dpi"},
      {{"--grade", stated, "--min-grade", "4"}, 0, "  grade 4.0/10/660 (A), measured at 600 dpi"},
      {{"--grade", interlaced}, 0, "  grade 4.0/10/660 (A), measured at 600 dpi"},
  };
  for (const Case& c : cases) {
    const RunOutcome outcome = RunPreview(c.args);
    EXPECT_EQ(outcome.status, c.status) << ::testing::PrintToString(c.args) << outcome.errors;
    const std::vector<GradeBlock> blocks = Blocks(outcome.output, "symbol 1 ");
    ASSERT_EQ(blocks.size(), 1u) << outcome.output;
    EXPECT_EQ(blocks[0].grade, c.firstBlockGrade) << ::testing::PrintToString(c.args);
  }
  const RunOutcome noResolution = RunPreview({"--grade", unstated, "--aperture", "10"});
  EXPECT_EQ(noResolution.status, 2);
  EXPECT_EQ(noResolution.errors,
            "lumvar-preview: --aperture needs the image's resolution: give --dpi, as '" + unstated + "' states none\n");
}

// No symbol, no PNG, and a lower grade than --min-grade fail.
TEST(GradeImageEndToEndTest, WhatFailsAGrade) {
  TempDir dir;
  Png blank;
  blank.width = 200, blank.height = 100;
  blank.grey.assign(200 * 100, 255);
  const std::string empty = dir.File("blank.png");
  WritePng(blank, empty, 600);
  RunOutcome outcome = RunPreview({"--grade", empty});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, "no Code 39 symbol found\n");

  const std::string text = dir.File("label.prn");
  ASSERT_EQ(RunLumvar({"AB"}, {{"LUMVAR_PRINTER", text}}).status, 0);
  outcome = RunPreview({"--grade", text});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors, "lumvar-preview: '" + text + "' is no PNG image (--grade reads PNG only)\n");

  // The Epson label cut to its print: its right quiet zone is the
  // picture's edge, 6.5 X, and grades 0.
  const std::string cut = dir.File("cut.png");
  ASSERT_EQ(RunPreview({"-r", "600", "-o", cut, text}).status, 0);
  outcome = RunPreview({"--grade", cut, "--min-grade", "0.5"});
  EXPECT_EQ(outcome.status, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("quiet zones (F)"), std::string::npos) << outcome.output;
  EXPECT_EQ(RunPreview({"--grade", cut}).status, 0);
}

}  // namespace
}  // namespace lumvar
