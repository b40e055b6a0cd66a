/*
 * Turns the command line into a PreviewOptions, settles the picture's format, and builds the help
 * text. ReadPreviewOptions walks the arguments with getopt_long and hands each option to
 * ReadOption, which checks its value and stores it; the first error text ends the walk as a
 * Failure. Only after the walk are options checked against each other, so their order on the
 * command line does not matter for that. The names and most ranges in errors and help are built
 * from the constants and tables that do the checking, so those stay in step. Parsing goes through
 * getopt's global variables, so two threads must not parse at once.
 */
#include "preview/preview_options.h"

#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "preview/scan/grade/print_model.h"

namespace lumvar::preview {
namespace {

// Values start at 256, above every character code, so that none can equal a short option's letter:
// ReadOption tells both kinds apart in one switch.
enum LongOnly {
  kFormatOption = 256,
  kPageOption,
  kScanOption,
  kStrictOption,
  kCheckOption,
  kMinGradeOption,
  kPaperReflectanceOption,
  kInkReflectanceOption,
  kTonerGainOption,
  kDotDiameterOption,
  kGradeOption,
  kDpiOption,
  kApertureOption,
  kAsDrawnOption,
};

// A number from least to most, else nothing.
std::optional<double> NumberFrom(const char* text, double least, double most) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Rejects text with no number ("") and text with something after it ("1.5x"). The range test is
  // written as a negation so that "nan", for which both comparisons are false, is rejected too;
  // "inf" falls to the upper limit.
  if (end == text || *end != '\0' || !(value >= least && value <= most)) return std::nullopt;
  return value;
}

// Options that take a number in a range; a percentage is kept as a fraction.
struct NumberOption {
  int option;
  const char* name;
  // The limits are in the units the user types and are checked before scaling: 85 passes 0 to 100,
  // then times 0.01 is kept as 0.85.
  double least, most, scale;
  // A pointer to member, so that one loop in ReadOption can fill whichever field the row names.
  std::optional<double> PreviewOptions::*field;
  // Completes the error "NAME must be ...", so it has to be changed by hand along with the limits.
  const char* what;
};

// Every number option that ReadOption sends to its loop needs a row here: without one the loop
// would match nothing and the value would be dropped with no error.
constexpr NumberOption kNumberOptions[] = {
    {kMinGradeOption, "--min-grade", 0, 4, 1, &PreviewOptions::minGrade, "a grade from 0 to 4"},
    {kPaperReflectanceOption, "--paper-reflectance", 0, 100, 0.01, &PreviewOptions::paperReflectance,
     "a percentage from 0 to 100"},
    {kInkReflectanceOption, "--ink-reflectance", 0, 100, 0.01, &PreviewOptions::inkReflectance,
     "a percentage from 0 to 100"},
    {kTonerGainOption, "--toner-gain", -0.5, 0.5, 1, &PreviewOptions::tonerGain, "from -0.5 to 0.5 mm"},
    {kDotDiameterOption, "--dot-diameter", 0.05, 2, 1, &PreviewOptions::dotDiameter, "from 0.05 to 2 mm"},
    {kDpiOption, "--dpi", 50, 9600, 1, &PreviewOptions::imageDpi, "a resolution from 50 to 9600"},
    {kApertureOption, "--aperture", 1, 50, 1, &PreviewOptions::apertureMils, "from 1 to 50 mils"},
};

// The match is exact, case included: "a4" is not "A4".
std::optional<Paper> PaperNamed(const std::string& name) {
  // By reference, because the Paper keeps the address of the entry: a copy made for the loop would
  // be gone after the return.
  for (const PaperFormat& format : kPaperFormats)
    if (format.name == name) return Paper{&format};
  return std::nullopt;
}

std::optional<int> DpiNamed(const char* text) {
  char* end = nullptr;
  const long dpi = std::strtol(text, &end, 10);
  // A number too big for a long comes back from strtol as the largest or smallest long, so the
  // range test catches it as well, and the cast to int cannot lose anything. "300dpi" fails on the
  // text left over.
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
    // The last name is joined with "or" and those before it with commas: three names give "a, b or
    // c", two give "a or b", one stands alone.
    if (i > 0) names += i + 1 == count ? " or " : ", ";
    names.append(kPaperFormats[i].name);
  }
  return names;
}

// "72 to 1200"
std::string DpiRange() { return std::to_string(kLeastDpi) + " to " + std::to_string(kMostDpi); }

// One option; an error text, or empty.
std::string ReadOption(int option, const char* value, PreviewOptions& options) {
  // The value is null for options declared with no_argument, so only the cases of options that
  // require one may read it. When an option is repeated, the later value replaces the earlier.
  switch (option) {
    case 'o': options.output = value; return {};
    case kFormatOption:
      // Assigns and tests at once: an unknown name gives null, which would otherwise mean "told by
      // the output's name", so it has to be an error here.
      if (!(options.format = PictureFormatNamed(value)))
        return "--format must be " + PictureFormatNames() + ", not '" + std::string(value) + "'";
      return {};
    case 'p': {
      const std::string name = value;
      // Clearing the family, rather than doing nothing, lets a later "-p auto" undo an earlier "-p
      // hp".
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
    case kMinGradeOption:
    case kPaperReflectanceOption:
    case kInkReflectanceOption:
    case kTonerGainOption:
    case kDotDiameterOption:
    case kDpiOption:
    case kApertureOption:
      for (const NumberOption& number : kNumberOptions) {
        if (number.option != option) continue;
        const std::optional<double> read = NumberFrom(value, number.least, number.most);
        if (!read) return std::string(number.name) + " must be " + number.what + ", not '" + value + "'";
        // Reached only with a value in range, so a failed option leaves its field unset. An option
        // not given stays empty too, which keeps "not given" distinct from 0.
        options.*number.field = *read * number.scale;
      }
      return {};
    case kGradeOption: options.gradeImage = value; return {};
    case kAsDrawnOption: options.asDrawn = true; return {};
    case 'h': options.help = true; return {};
    case 'V': options.version = true; return {};
    // Reached when an option is in the getopt table but has no case here; the caller deals with
    // '?' and ':' before calling.
    default: return "unknown option; see lumvar-preview --help";
  }
}

}  // namespace

Result<PreviewOptions> ReadPreviewOptions(int argc, char** argv) {
  // The null third field makes getopt_long return the fourth, which is what ReadOption switches
  // on; the row of zeros ends the table. getopt_long also takes an unambiguous beginning of a
  // name, so a new option can make a shortened form that used to work ambiguous.
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"format", required_argument, nullptr, kFormatOption},
      {"printer", required_argument, nullptr, 'p'},
      {"resolution", required_argument, nullptr, 'r'},
      {"page", required_argument, nullptr, kPageOption},
      {"scan", no_argument, nullptr, kScanOption},
      {"strict", no_argument, nullptr, kStrictOption},
      {"check", no_argument, nullptr, kCheckOption},
      {"min-grade", required_argument, nullptr, kMinGradeOption},
      {"paper-reflectance", required_argument, nullptr, kPaperReflectanceOption},
      {"ink-reflectance", required_argument, nullptr, kInkReflectanceOption},
      {"toner-gain", required_argument, nullptr, kTonerGainOption},
      {"dot-diameter", required_argument, nullptr, kDotDiameterOption},
      {"grade", required_argument, nullptr, kGradeOption},
      {"as-drawn", no_argument, nullptr, kAsDrawnOption},
      {"dpi", required_argument, nullptr, kDpiOption},
      {"aperture", required_argument, nullptr, kApertureOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  PreviewOptions options;
  opterr = 0;  // the errors are told in the program's own words
  // getopt keeps its place in this global; 1 starts at the first argument after the program's
  // name.
  optind = 1;
  // The leading colon in the letters makes a missing value come back as ':' instead of '?', so
  // that the two get different messages. GNU getopt moves the other words behind the options,
  // unless POSIXLY_CORRECT is set, so after the loop argv from optind on holds the STREAM words.
  for (int option; (option = getopt_long(argc, argv, ":o:p:r:hV", kOptions, nullptr)) != -1;) {
    if (option == '?')
      return Failure{"unknown option '" + std::string(argv[optind - 1]) + "'; see lumvar-preview --help"};
    if (option == ':') return Failure{"option '" + std::string(argv[optind - 1]) + "' needs a value"};
    if (std::string error = ReadOption(option, optarg, options); !error.empty()) return Failure{error};
  }
  // Grading an image is a mode of its own and returns before the checks below, which would
  // otherwise demand -o or --scan.
  if (!options.gradeImage.empty()) {
    if (optind < argc || !options.output.empty() || options.scan)
      return Failure{"--grade grades an image: give it no STREAM, -o or --scan"};
    return options;
  }
  if (options.imageDpi || options.apertureMils) return Failure{"--dpi and --aperture go with --grade IMAGE"};
  // Without a word here the stream keeps its default "-". Stepping optind on lets the next line
  // see whether a second word follows.
  if (optind < argc) options.stream = argv[optind++];
  if (optind < argc) return Failure{"only one STREAM may be given, not also '" + std::string(argv[optind]) + "'"};
  // --strict, --check or --min-grade alone does not count as something to do, since they only
  // modify --scan.
  if (!options.help && !options.version && options.output.empty() && !options.scan)
    return Failure{"nothing to do: give -o FILE, --scan, or both"};
  return options;
}

// An explicit --format wins over the extension. The order matters for "-", which has no name to
// tell a format from.
Result<const PictureFormat*> ChooseOutputFormat(const PreviewOptions& options) {
  if (options.format) return options.format;
  if (options.output == "-") return Failure{"-o - writes to standard output: give --format " + PictureFormatNames()};
  const std::size_t dot = options.output.rfind('.');
  const std::size_t slash = options.output.rfind('/');
  // The dot must come after the last slash, or a folder's dot would count: in "out.d/label" the
  // dot is at 3 and the slash at 5, so there is no extension. The test for npos is needed because
  // npos is the largest value, and no dot could exceed it.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    if (const PictureFormat* format = PictureFormatNamed(options.output.substr(dot + 1))) return format;
  return Failure{"cannot tell the format of '" + options.output + "' from its name: end it in " +
                 PictureFormatNames(".") + ", or give --format"};
}

// A help line: the option, then its text from column 28.
std::string HelpLine(const std::string& option, const std::string& text) {
  constexpr std::size_t kTextColumn = 27;
  std::string line = "  " + option;
  // "-o, --output FILE" makes 19 characters with its indent, so 8 spaces follow. An option that
  // reaches the column gets one space; the comparison also keeps the unsigned subtraction from
  // wrapping. An empty option gives a continuation line.
  line.append(line.size() < kTextColumn ? kTextColumn - line.size() : 1, ' ');
  return line + text + "\n";
}

// "85" for 0.85; "0.02" for 0.02: the model's defaults as the options take them.
std::string Percent(double fraction) { return std::to_string(static_cast<int>(std::lround(fraction * 100))); }

// %g drops trailing zeros, so 0.5 is shown as "0.5", where std::to_string would give "0.500000".
std::string Figure(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string PreviewHelpText() {
  // The defaults shown are read from the models themselves, so a change to a model's figure
  // reaches the help without an edit here.
  const grade::PrintModel laser = grade::LaserModel(), ninePin = grade::NinePinModel();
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
         HelpLine("    --min-grade G", "with --scan, a label graded below G (0 to 4, as") +
         HelpLine("", "1.5 for C) fails too") + "      --paper-reflectance R\n" +
         HelpLine("", "the print model's paper, in % at 660 nm (default " + Percent(laser.paper) + ")") +
         HelpLine("    --ink-reflectance R", "its toner or ribbon ink, in % (default " + Percent(laser.ink) + " for") +
         HelpLine("", "a LaserJet, " + Percent(ninePin.ink) + " for a 9-pin printer's fabric ribbon)") +
         HelpLine("    --toner-gain MM", "a LaserJet's toner gain at each edge (" + Figure(laser.tonerGain) + ")") +
         HelpLine("    --dot-diameter MM", "a 9-pin head's dot (" + Figure(ninePin.dotDiameter) + ")") +
         HelpLine("    --as-drawn", "with --scan, grade the bars as the picture draws") +
         HelpLine("", "them: paper 100 %, ink 0 %, no spread") +
         HelpLine("    --grade IMAGE", "grade every Code 39 symbol in a PNG scan of a") +
         HelpLine("", "print, in any orientation, as --scan predicts it") +
         HelpLine("    --dpi N", "with --grade, the image's resolution (default: the") +
         HelpLine("", "file's own; without one the aperture is 0.8 X)") +
         HelpLine("    --aperture MILS", "with --grade, the aperture (default: the") +
         HelpLine("", "standard's for the X)") + HelpLine("-h, --help", "show this help and exit") +
         HelpLine("-V, --version", "show the version and exit") +
         "\n"
         "Print a label on any printer:\n"
         "  lumvar-preview --page a4 --format pdf -o - label.prn | lp -o print-scaling=none\n"
         "\n"
         "Exit status: 0 when all went well (with --scan: every label scans), 1 when\n"
         "--scan finds one that does not (with --strict, or misses a recommendation;\n"
         "with --min-grade, or grades lower)\n"
         "or no bar code at all, 2 on an error.\n";
}

}  // namespace lumvar::preview
