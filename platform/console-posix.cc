#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "base/code_page_437.h"
#include "platform/console.h"

namespace lumvar {
namespace {

bool LocaleIsUtf8() {
  if (!std::setlocale(LC_CTYPE, "")) return false;
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Writes all of text, waiting while a non-blocking descriptor is full.
// Gives up silently on any other failure: nothing can be done about it.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

}  // namespace

ConsoleState ProbeConsole() {
  ConsoleState console;
  console.inputIsConsole = isatty(STDIN_FILENO) == 1;
  console.outputIsConsole = isatty(STDOUT_FILENO) == 1;
  const bool utf8 = LocaleIsUtf8();
  console.screenIsUtf8 = console.outputIsConsole && utf8;
  console.typedEncoding = utf8 ? TypedEncoding::kUtf8 : TypedEncoding::kBytes;
  console.errorsAreConsole = isatty(STDERR_FILENO) == 1;
  return console;
}

void WriteToConsole(const ConsoleState& console, std::string_view text) {
  if (console.screenIsUtf8) {
    WriteAll(STDOUT_FILENO, TranslateToUtf8(text));
  } else {
    WriteAll(STDOUT_FILENO, text);
  }
}

int ErrorConsoleColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteErrorLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  WriteAll(STDERR_FILENO, text);
}

void WriteErrorText(std::string_view text) { WriteAll(STDERR_FILENO, text); }

}  // namespace lumvar
