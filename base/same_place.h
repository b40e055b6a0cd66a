// Places and lengths on the page are sums of line spacings and cell widths,
// in inches, so two that should be equal can differ in their last bits.
#pragma once

namespace lumvar {

// Inches: places within this of each other are one place, and a length
// within this of a limit meets it.
inline constexpr double kSamePlace = 1e-9;

}  // namespace lumvar
