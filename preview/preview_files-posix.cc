#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "preview/preview_files.h"

namespace lumvar::preview {
namespace {

Failure SystemFailure(const std::string& what, const std::string& path) {
  return Failure{what + " " + (path == "-" ? std::string("standard input") : "'" + path + "'") + ": " +
                 std::strerror(errno)};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The new file gets the old one's permissions, or those a new file gets.
mode_t ModeFor(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A device, a FIFO or a socket is written to as it is: renaming a new file
// over it would put a file in its place (-o /dev/null as root).
Result<Done> WriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemFailure("cannot write", path);
  const bool written = WriteAll(fd, bytes);
  const int error = errno;
  if (close(fd) != 0 || !written) {
    if (!written) errno = error;
    return SystemFailure("cannot write", path);
  }
  return Done{};
}

}  // namespace

Result<std::string> ReadStream(const std::string& path) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("cannot read", path);
  std::string stream;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Failure failure = SystemFailure("cannot read", path);
      if (fd != STDIN_FILENO) close(fd);
      return failure;
    }
    if (n == 0) break;
    stream.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) close(fd);
  return stream;
}

Result<Done> ReplaceFile(const std::string& given, std::string_view bytes) {
  if (given == "-") {
    if (WriteAll(STDOUT_FILENO, bytes)) return Done{};
    return SystemFailure("cannot write", "standard output");
  }
  // Through a symbolic link, the file it names is replaced, not the link.
  std::string path = given;
  if (char* target = realpath(given.c_str(), nullptr)) {
    path = target;
    std::free(target);
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return WriteInPlace(path, bytes);
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return SystemFailure("cannot write", path);
  bool done = fchmod(fd, ModeFor(path)) == 0 && WriteAll(fd, bytes);
  int error = done ? 0 : errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && rename(temporary.c_str(), path.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    errno = error;
    return SystemFailure("cannot write", path);
  }
  return Done{};
}

}  // namespace lumvar::preview
