#pragma once

#include <string>

namespace lumvar {

// lumvar's own words in front of the original's command line.
struct LabelStyle {
  bool tall = false;   // --tall: bars that meet Code 39's recommendations
  bool check = false;  // --check: the modulo 43 check character
};

struct JobSettings {
  std::string text;         // between the first two double quotes, upper case
  bool hp = false;          // an option "HP" was read
  float positionCount = 0;  // 0 until an option sets it
  LabelStyle style;         // from the leading words, not from the tail
};

}  // namespace lumvar
