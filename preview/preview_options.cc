#include "preview/preview_options.h"

#include <getopt.h>

#include <cctype>
#include <cstdlib>

namespace lumvar::preview {
namespace {

enum LongOnly { kFormatOption = 256, kPageOption, kScanOption, kStrictOption };

std::optional<Paper> PaperNamed(const std::string& name) {
  for (const PaperFormat& format : kPaperFormats)
    if (format.name == name) return Paper{&format};
  return std::nullopt;
}

std::optional<OutputFormat> FormatNamed(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "png") return OutputFormat::kPng;
  if (name == "pdf") return OutputFormat::kPdf;
  if (name == "svg") return OutputFormat::kSvg;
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

// One option; an error text, or empty.
std::string ReadOption(int option, const char* value, PreviewOptions& options) {
  switch (option) {
    case 'o': options.output = value; return {};
    case kFormatOption:
      if (!(options.format = FormatNamed(value)))
        return "--format must be png, pdf or svg, not '" + std::string(value) + "'";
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
      return "--resolution must be a whole number from 72 to 1200, not '" + std::string(value) + "'";
    case kPageOption:
      if (const std::optional<Paper> paper = PaperNamed(value)) {
        options.paper = *paper;
        return {};
      }
      return "--page must be a4 or letter, not '" + std::string(value) + "'";
    case kScanOption: options.scan = true; return {};
    case kStrictOption: options.strict = true; return {};
    case 'h': options.help = true; return {};
    case 'V': options.version = true; return {};
    default: return "unknown option; see lumvar-preview --help";
  }
}

}  // namespace

std::variant<PreviewOptions, std::string> ReadPreviewOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"format", required_argument, nullptr, kFormatOption},
      {"printer", required_argument, nullptr, 'p'},
      {"resolution", required_argument, nullptr, 'r'},
      {"page", required_argument, nullptr, kPageOption},
      {"scan", no_argument, nullptr, kScanOption},
      {"strict", no_argument, nullptr, kStrictOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  PreviewOptions options;
  opterr = 0;  // the errors are told in the program's own words
  optind = 1;
  for (int option; (option = getopt_long(argc, argv, ":o:p:r:hV", kOptions, nullptr)) != -1;) {
    if (option == '?') return "unknown option '" + std::string(argv[optind - 1]) + "'; see lumvar-preview --help";
    if (option == ':') return "option '" + std::string(argv[optind - 1]) + "' needs a value";
    if (std::string error = ReadOption(option, optarg, options); !error.empty()) return error;
  }
  if (optind < argc) options.stream = argv[optind++];
  if (optind < argc) return "only one STREAM may be given, not also '" + std::string(argv[optind]) + "'";
  if (!options.help && !options.version && options.output.empty() && !options.scan)
    return "nothing to do: give -o FILE, --scan, or both";
  return options;
}

std::variant<OutputFormat, std::string> ChooseOutputFormat(const PreviewOptions& options) {
  if (options.format) return *options.format;
  if (options.output == "-") return std::string("-o - writes to standard output: give --format png, pdf or svg");
  const std::size_t dot = options.output.rfind('.');
  const std::size_t slash = options.output.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    if (const std::optional<OutputFormat> format = FormatNamed(options.output.substr(dot + 1))) return *format;
  return "cannot tell the format of '" + options.output +
         "' from its name: end it in .png, .pdf or .svg, or give --format";
}

std::string PreviewHelpText() {
  return "Usage: lumvar-preview [OPTION]... [STREAM]\n"
         "Draws the page that an Epson ESC/P or HP PCL printer prints from STREAM in\n"
         "text mode, at true size, and tells whether its bar codes scan. STREAM is a\n"
         "file (such as the one LUMVAR_PRINTER=label.prn makes); without it, or when\n"
         "it is -, standard input is read.\n"
         "\n"
         "  -o, --output FILE        write the picture to FILE.png, FILE.pdf or FILE.svg\n"
         "                           (- for standard output, with --format)\n"
         "      --format FORMAT      png, pdf or svg, whatever FILE is called\n"
         "  -p, --printer PRINTER    epson, hp or auto (the default: hp when the\n"
         "                           stream holds a PCL escape)\n"
         "  -r, --resolution DPI     for PNG and the scan, 72 to 1200 (default 300)\n"
         "      --page PAPER         a4 or letter: whole sheets, for printing at 1:1;\n"
         "                           without it the paper is endless\n"
         "      --scan               say whether each label scans, and what its symbol\n"
         "                           measures against Code 39's recommendations\n"
         "      --strict             with --scan, a recommendation not met fails too\n"
         "  -h, --help               show this help and exit\n"
         "  -V, --version            show the version and exit\n"
         "\n"
         "Print a label on any printer:\n"
         "  lumvar-preview --page a4 --format pdf -o - label.prn | lp -o print-scaling=none\n"
         "\n"
         "Exit status: 0 when all went well (with --scan: a bar code was found, and\n"
         "every one scans), 1 when --scan finds a bar code that does not scan or none,\n"
         "2 on an error.\n";
}

}  // namespace lumvar::preview
