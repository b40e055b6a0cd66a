// The control sequences of the two printer families.
#pragma once

#include <string_view>

namespace lumvar {

struct PrinterProfile {
  std::string_view reset;      // normal print
  std::string_view condensed;  // condensed print
  std::string_view eightLpi;   // 1/8-inch line spacing
  std::string_view sixLpi;     // 1/6-inch line spacing
};

// Epson ESC/P. DC2 only cancels condensed print; it selects no character table.
inline constexpr PrinterProfile kIbmEpsonProfile = {"\x12", "\x1B\x0F",
                                                    "\x1B"
                                                    "0",
                                                    "\x1B"
                                                    "2"};

// HP PCL. The reset selects symbol set PC-8 (code page 437) and 10 cpi.
inline constexpr PrinterProfile kHpLaserJetProfile = {"\x1B(10U\x1B(s10H", "\x1B(s30H", "\x1B&l8D", "\x1B&l6D"};

// The line spacings that eightLpi and sixLpi set, in inches.
inline constexpr double kEightLpiSpacing = 1.0 / 8, kSixLpiSpacing = 1.0 / 6;

const PrinterProfile& SelectPrinterProfile(bool hp);

}  // namespace lumvar
