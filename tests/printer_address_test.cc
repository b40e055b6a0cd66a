/*
 * Checks how a printer setting is read, with tables of inputs and expected results run through
 * three functions: one sorts a printer name into device, socket or spooler, one reads a time-out
 * in seconds, and one tells whether a setting is only blanks. Each test loops over its own table
 * and shares no state with the others, so a new case is normally just a new row. The checks are
 * non-fatal, so one bad row does not hide the rows after it.
 */
#include "base/printer_address.h"

#include <gtest/gtest.h>

namespace lumvar {
namespace {

struct AddressCase {
  std::string name;
  PrinterKind kind;
  bool valid;
  // Parts that do not belong to the row's kind are expected empty. The port is text, and a socket
  // name without one expects "9100".
  std::string path, host, port, destination;
};

// cups: on Linux, printer: on Windows.
std::string Spooler(const std::string& queue) { return std::string(kSpoolerScheme) + queue; }

TEST(PrinterAddressTest, NamesSortIntoTheThreeKinds) {
  const AddressCase cases[] = {
      {"/dev/lp0", PrinterKind::kDevice, true, "/dev/lp0", "", "", ""},
      {"label.prn", PrinterKind::kDevice, true, "label.prn", "", "", ""},
      {"socket:/x", PrinterKind::kDevice, true, "socket:/x", "", "", ""},  // not the scheme
      {"SOCKET://host", PrinterKind::kDevice, true, "SOCKET://host", "", "", ""},
      {"socket://printer", PrinterKind::kSocket, true, "", "printer", "9100", ""},
      {"socket://printer.example:9101", PrinterKind::kSocket, true, "", "printer.example", "9101", ""},
      {"socket://127.0.0.1:1", PrinterKind::kSocket, true, "", "127.0.0.1", "1", ""},
      {"socket://[::1]", PrinterKind::kSocket, true, "", "::1", "9100", ""},
      {"socket://[fe80::1%eth0]:65535", PrinterKind::kSocket, true, "", "fe80::1%eth0", "65535", ""},
      {"socket://", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://:9100", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host:", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host:0", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host:65536", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host:91a", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host:9100:1", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://::1", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://[::1", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://[::1]9100", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://host/queue", PrinterKind::kSocket, false, "", "", "", ""},
      {"socket://user@host", PrinterKind::kSocket, false, "", "", "", ""},
      {Spooler(""), PrinterKind::kSpooler, true, "", "", "", ""},
      {Spooler("Office_Laser"), PrinterKind::kSpooler, true, "", "", "", "Office_Laser"},
      {Spooler("labels/wide"), PrinterKind::kSpooler, true, "", "", "", "labels/wide"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PrinterAddress address = ParsePrinterAddress(c.name);
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.valid, c.valid);
    EXPECT_EQ(address.path, c.path);
    // For a refused address the host and port are left unchecked, so the parser may leave partial
    // values there; path and destination must still match.
    if (c.valid) {
      EXPECT_EQ(address.host, c.host);
      EXPECT_EQ(address.port, c.port);
    }
    EXPECT_EQ(address.destination, c.destination);
  }
}

// A decimal number of seconds with blanks or tabs around it; anything else
// is no setting, and the caller warns and uses the default.
TEST(PrinterAddressTest, TimeoutSetting) {
  // clang-format off
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"5", 5}, {"0.25", 0.25}, {".5", 0.5}, {"2.", 2}, {"  2", 2}, {"2 ", 2}, {" 2 ", 2}, {"007", 7},
      {"", std::nullopt}, {"  ", std::nullopt}, {"0", std::nullopt}, {"0.0", std::nullopt},
      {"-2", std::nullopt}, {"+2", std::nullopt}, {"2s", std::nullopt}, {"0x2", std::nullopt},
      {"1e3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {".", std::nullopt},
      {"1.2.3", std::nullopt}, {"2 3", std::nullopt}, {"\t2", 2}, {"2\t", 2}, {" \t2 \t", 2}, {"\t", std::nullopt},
      {"2\n", std::nullopt}, {"\v2", std::nullopt}, {"abc", std::nullopt},
  };
  // clang-format on
  for (const auto& [text, seconds] : cases) EXPECT_EQ(ReadTimeoutSetting(text), seconds) << '"' << text << '"';
}

// A printer named by blanks alone is no printer named: the default stands.
TEST(PrinterAddressTest, BlankSetting) {
  // Only spaces and tabs count as blank. A newline does not, just as the time-out test refuses
  // "2\n".
  const std::pair<const char*, bool> cases[] = {
      {"", true},   {" ", true},    {"   ", true}, {"\t", true},        {" \t ", true},
      {"a", false}, {" a ", false}, {"\n", false}, {"/dev/lp0", false},
  };
  // The quotes make blanks and tabs visible in a failure message.
  for (const auto& [text, blank] : cases) EXPECT_EQ(IsBlankSetting(text), blank) << '"' << text << '"';
}

}  // namespace
}  // namespace lumvar
