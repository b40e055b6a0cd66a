#include "app/console_texts.h"

#include <cstdio>

#include "base/printer_address.h"

namespace lumvar {
namespace {

// 14 blanks and the bar string of *FEDRU*: the banner shows the program's
// own bar code.
constexpr std::string_view kBannerBarCode =
    "              "
    "\xDD\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDB\x20\xDD\xDD\xDB\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDE\xDD"
    "\xDE\xDE\xDD\xDB\xDE\xDE\xDE\xDD\xDE\xDE\xDD\xDE\xDE\xDE\xDE\xDD\xDD\xDE\xDE\xDD\xDB\xDE";
static_assert(kBannerBarCode.size() == 59);

constexpr std::string_view kBanner[] = {
    " LUMVAR - v1.00",
    " 0  0  0  0  0  1.25502E-04 ",
    kBannerBarCode,
    "",
#ifdef _WIN32
    " Written for Windows by the lumvar developers; free to use and share",
#else
    " Written for Linux by the lumvar developers; free to use and share",
#endif
};

constexpr std::string_view kUsage[] = {
    "",
    " USAGE = LUMVAR \"text to be coded\" [/HP] [/n]",
    "",
    " text to be coded - must be enclosed in \"",
    " /HP - parm is optional, it sets the spaceing ctl codes for a hp laserjet",
    "       default is for IBM/EPSON MODE,  EPSON must be using GRAHPICS 1",
    "       or GRAPHICS 2 character set.",
    " /n - parm indicates the number of characters to the right to position BC",
};

std::string DefaultTimeoutText() {
  char seconds[16];
  (void)std::snprintf(seconds, sizeof seconds, "%g", kDefaultTimeoutSeconds);
  return seconds;
}

template <std::size_t N>
std::string JoinLines(const std::string_view (&lines)[N]) {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(kLineEnd);
  return text;
}

}  // namespace

std::string BannerText() { return JoinLines(kBanner); }

std::string UsageText() { return JoinLines(kUsage); }

std::string_view ErrorText(int errorNumber) {
  switch (errorNumber) {
    case 5: return "Illegal function call";
    case 13: return "Type mismatch";
    case 24: return "Device timeout";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 57: return "Device I/O error";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk-media error";
    default: return "Unprintable error";
  }
}

std::string ErrorReportText(const RunError& error) {
  char location[16];
  (void)std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(error.block),
                      static_cast<unsigned>(error.step));
  std::string text(kLineEnd);
  text.append(ErrorText(error.number))
      .append(" in ")
      .append("module ")
      .append("LUMVAR  ")
      .append(" at address ")
      .append(location)
      .append(kLineEnd);
  return text;
}

std::string HelpText(std::string_view defaultPrinter) {
  std::string text(kLineEnd);
  const auto line = [&text](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    text.append(a).append(b).append(c).append(kLineEnd);
  };
  line(" lumvar [--tall] [--check] \"text\" [/HP] [/n]");
  line(" --tall                  bars that meet Code 39's recommendations: taller,");
  line("                         a module of 0.020 in on a LaserJet (25 cpi), and");
  line("                         10 modules of white on the left");
  line(" --check                 add the modulo 43 check character, also on the");
  line("                         text line: set the scanner to check or drop it");
  line(" lumvar [--tall] [--check] --batch FILE [/HP] [/n]");
  line("                         a label for every line of FILE (- for standard");
  line("                         input), all of them one printer job");
  line(" LUMVAR_PRINTER          the printer: a device or file, socket://HOST[:PORT],");
  line("                         or ", kSpoolerScheme, "QUEUE for a spooler queue");
  line("                         (default ", defaultPrinter, ")");
  line(" LUMVAR_PRINTER_TIMEOUT  seconds to wait for a printer that takes nothing");
  line("                         (default ", DefaultTimeoutText(), ")");
#ifdef _WIN32
  line(" README.txt              the whole story");
#else
  line(" man lumvar              the whole story");
#endif
  return text;
}

std::string VersionText() { return std::string("lumvar ") + LUMVAR_VERSION + std::string(kLineEnd); }

namespace {

void AppendEscapedControl(char c, std::string& shown) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\t') {
    shown.append("\\t");
  } else if (c == '\n') {
    shown.append("\\n");
  } else if (c == '\r') {
    shown.append("\\r");
  } else if (byte < 32 || byte == 127) {
    char hex[8];
    (void)std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
    shown.append(hex);
  } else {
    shown.push_back(c);
  }
}

}  // namespace

std::string EscapedSetting(std::string_view setting) {
  std::string shown;
  for (const char c : setting) {
    if (c == '\\' || c == '"') {
      shown.append(1, '\\').append(1, c);
    } else {
      AppendEscapedControl(c, shown);
    }
  }
  return shown;
}

std::string EscapedControls(std::string_view text) {
  std::string shown;
  for (const char c : text) AppendEscapedControl(c, shown);
  return shown;
}

std::string MistypedOptionWarningText(std::string_view word, std::string_view nearest) {
  return std::string("lumvar: \"") + EscapedSetting(word) +
         "\" is not an option, so it is printed as a text; did you mean " + std::string(nearest) + "?";
}

std::string TimeoutWarningText(std::string_view setting) {
  return std::string("lumvar: LUMVAR_PRINTER_TIMEOUT=\"") + EscapedSetting(setting) +
         "\" is not a number of seconds; using " + DefaultTimeoutText();
}

}  // namespace lumvar
