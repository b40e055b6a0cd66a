// The one length that the program's inches and the grade's millimetres
// share.
#pragma once

namespace lumvar {

inline constexpr double kMillimetresPerInch = 25.4;

}  // namespace lumvar
