#pragma once

#include <string>

namespace lumvar {

struct JobSettings {
  std::string text;         // between the first two double quotes, upper case
  bool hp = false;          // an option "HP" was read
  float positionCount = 0;  // 0 until an option sets it
};

}  // namespace lumvar
