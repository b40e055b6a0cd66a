#include "preview/preview_options.h"

#include <getopt.h>

#include <cstdlib>
#include <iterator>

namespace lumvar::preview {
namespace {

enum LongOnly { kFormatOption = 256, kPageOption, kScanOption, kStrictOption, kCheckOption };

std::optional<Paper> PaperNamed(const std::string& name) {
  for (const PaperFormat& format : kPaperFormats)
    if (format.name == name) return Paper{&format};
  return std::nullopt;
}

std::optional<int> DpiNamed(const char* text) {
  char* end = nullptr;
  const long dpi = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || dpi < kLeastDpi || dpi > kMostDpi) return std::nullopt;
  return static_cast<int>(dpi);
}

// "epson, hp": the names of the families.
std::string FamilyNames() {
  std::string names;
  for (const FamilyFacts& facts : kPrinterFamilies) names.append(names.empty() ? "" : ", ").append(facts.name);
  return names;
}

// "a4 or letter": the names of the paper formats, in order.
std::string PaperNames() {
  std::string names;
  const std::size_t count = std::size(kPaperFormats);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names.append(kPaperFormats[i].name);
  }
  return names;
}

// "72 to 1200"
std::string DpiRange() { return std::to_string(kLeastDpi) + " to " + std::to_string(kMostDpi); }

// One option; an error text, or empty.
std::string ReadOption(int option, const char* value, PreviewOptions& options) {
  switch (option) {
    case 'o': options.output = value; return {};
    case kFormatOption:
      if (!(options.format = PictureFormatNamed(value)))
        return "--format must be " + PictureFormatNames() + ", not '" + std::string(value) + "'";
      return {};
    case 'p': {
      const std::string name = value;
      if (name == "auto") {
        options.family.reset();
      } else if (const FamilyFacts* facts = FamilyNamed(name)) {
        options.family = facts->family;
      } else {
        return "--printer must be " + FamilyNames() + " or auto, not '" + name + "'";
      }
      return {};
    }
    case 'r':
      if (const std::optional<int> dpi = DpiNamed(value)) {
        options.dpi = *dpi;
        return {};
      }
      return "--resolution must be a whole number from " + DpiRange() + ", not '" + std::string(value) + "'";
    case kPageOption:
      if (const std::optional<Paper> paper = PaperNamed(value)) {
        options.paper = *paper;
        return {};
      }
      return "--page must be " + PaperNames() + ", not '" + std::string(value) + "'";
    case kScanOption: options.scan = true; return {};
    case kStrictOption: options.strict = true; return {};
    case kCheckOption: options.check = true; return {};
    case 'h': options.help = true; return {};
    case 'V': options.version = true; return {};
    default: return "unknown option; see lumvar-preview --help";
  }
}

}  // namespace

Result<PreviewOptions> ReadPreviewOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"format", required_argument, nullptr, kFormatOption},
      {"printer", required_argument, nullptr, 'p'},
      {"resolution", required_argument, nullptr, 'r'},
      {"page", required_argument, nullptr, kPageOption},
      {"scan", no_argument, nullptr, kScanOption},
      {"strict", no_argument, nullptr, kStrictOption},
      {"check", no_argument, nullptr, kCheckOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  PreviewOptions options;
  opterr = 0;  // the errors are told in the program's own words
  optind = 1;
  for (int option; (option = getopt_long(argc, argv, ":o:p:r:hV", kOptions, nullptr)) != -1;) {
    if (option == '?')
      return Failure{"unknown option '" + std::string(argv[optind - 1]) + "'; see lumvar-preview --help"};
    if (option == ':') return Failure{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
    if (std::string error = ReadOption(option, optarg, options); !error.empty()) return Failure{error};
  }
  if (optind < argc) options.stream = argv[optind++];
  if (optind < argc) return Failure{"only one STREAM may be given, not also '" + std::string(argv[optind]) + "'"};
  if (!options.help && !options.version && options.output.empty() && !options.scan)
    return Failure{"nothing to do: give -o FILE, --scan, or both"};
  return options;
}

Result<const PictureFormat*> ChooseOutputFormat(const PreviewOptions& options) {
  if (options.format) return options.format;
  if (options.output == "-") return Failure{"-o - writes to standard output: give --format " + PictureFormatNames()};
  const std::size_t dot = options.output.rfind('.');
  const std::size_t slash = options.output.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    if (const PictureFormat* format = PictureFormatNamed(options.output.substr(dot + 1))) return format;
  return Failure{"cannot tell the format of '" + options.output + "' from its name: end it in " +
                 PictureFormatNames(".") + ", or give --format"};
}

// A help line: the option, then its text from column 28.
std::string HelpLine(const std::string& option, const std::string& text) {
  constexpr std::size_t kTextColumn = 27;
  std::string line = "  " + option;
  line.append(line.size() < kTextColumn ? kTextColumn - line.size() : 1, ' ');
  return line + text + "\n";
}

std::string PreviewHelpText() {
  std::string formats;
  for (const PictureFormat& format : PictureFormats())
    formats += HelpLine("", std::string(format.name) + ": " + std::string(format.what));
  return "Usage: lumvar-preview [OPTION]... [STREAM]\n"
         "Draws the page that an Epson ESC/P or HP PCL printer prints from STREAM in\n"
         "text mode, at true size, and tells whether its bar codes scan. STREAM is a\n"
         "file (such as the one LUMVAR_PRINTER=label.prn makes); without it, or when\n"
         "it is -, standard input is read.\n"
         "\n" +
         HelpLine("-o, --output FILE", "write the picture to " + PictureFormatNames("FILE.")) +
         HelpLine("", "(- for standard output, with --format)") +
         HelpLine("    --format FORMAT", PictureFormatNames() + ", whatever FILE is called:") + formats +
         HelpLine("-p, --printer PRINTER", FamilyNames() + " or auto (the default: hp when the") +
         HelpLine("", "stream holds a PCL escape)") +
         HelpLine("-r, --resolution DPI", "for PNG, " + DpiRange() + " (default " + std::to_string(kDefaultDpi) + ")") +
         HelpLine("    --page PAPER", PaperNames() + ": whole sheets, for printing at 1:1;") +
         HelpLine("", "without it the paper is endless (a LaserJet's") +
         HelpLine("", "pages are letter's, each cut to its print)") +
         HelpLine("    --scan", "say whether each label scans, and what its symbol") +
         HelpLine("", "measures against Code 39's recommendations") +
         HelpLine("    --strict", "with --scan, a recommendation not met fails too") +
         HelpLine("    --check", "with --scan, each label ends in a modulo 43 check") +
         HelpLine("", "character (lumvar --check): say whether it is right") +
         HelpLine("-h, --help", "show this help and exit") + HelpLine("-V, --version", "show the version and exit") +
         "\n"
         "Print a label on any printer:\n"
         "  lumvar-preview --page a4 --format pdf -o - label.prn | lp -o print-scaling=none\n"
         "\n"
         "Exit status: 0 when all went well (with --scan: every label scans), 1 when\n"
         "--scan finds one that does not (with --strict, or misses a recommendation)\n"
         "or no bar code at all, 2 on an error.\n";
}

}  // namespace lumvar::preview
