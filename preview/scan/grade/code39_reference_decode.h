// Code 39's reference decode and decodability, from the widths of the
// elements that a scan line crosses.
//
// The decode follows the reference decode of ISO/IEC 16388 (and of AIM's
// USS Code 39 before it) as verifier manuals describe it: each character's
// nine elements are judged wide or narrow on their own, against a
// threshold halfway between the character's narrow and wide widths, so
// that a symbol printed faster or slower along its length still decodes;
// the wide/narrow pattern is then looked up in the character table, and
// the symbol must begin and end with the start/stop character.
//
// Decodability, the two-width formula: the margin that the most deviant
// element leaves to that threshold, over the margin of a perfect element.
// A narrow element e leaves RT - e, a wide one e - RT, and a perfect one
// RT - Z, where Z is the mean narrow width and RT = (Z + W) / 2. The width
// tolerances are stated for elements, bars and spaces alike, and Z is "the
// average narrow bar width and the average narrow space width" halved
// (Hand Held Products, Quick Check PC600 manual, glossary); so bars and
// spaces are pooled against one threshold. A reader that times bars and
// spaces apart would forgive bars that have grown; the grade does not.
// Decodability: the "tolerance remaining in the width of the most deviant
// element" (RJS Inspector D4000 and 5000 operator's guides, appendix on
// ISO/ANSI decodability), graded A from 0.62, B 0.50, C 0.37, D 0.25.
#pragma once

#include <string>
#include <vector>

namespace lumvar::grade {

struct Code39Decode {
  bool decodes = false;
  std::string text;              // between the start and stop characters
  double narrowWidth = 0;        // Z: the mean narrow element, over the symbol
  double wideWidth = 0;          // the mean wide element, over the symbol
  double decodability = 0;       // pooled: bars and spaces against one threshold
  double decodabilityApart = 0;  // bars against bars, spaces against spaces
};

// The character that nine element widths (bar first) read as, by the
// reference decode; 0 when they read as none.
unsigned char ReadCode39Character(const double* widths);

// Widths alternately of bars and spaces, the first and last a bar, the
// gaps between characters included (they are not judged). A symbol read
// right to left is turned round first.
Code39Decode DecodeCode39(const std::vector<double>& elementWidths);

}  // namespace lumvar::grade
