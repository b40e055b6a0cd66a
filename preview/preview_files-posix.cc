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

// Writes are gathered into pieces of this size: writers hand out many
// small ones.
constexpr std::size_t kPieceBytes = 1 << 16;

// Where the bytes go: the temporary file, the file itself when it is a
// device, a FIFO or a socket (renaming a new file over it would put a file
// in its place: -o /dev/null as root), or standard output.
struct OutputFile {
  std::string path;       // as the user named it, or resolved through links
  std::string temporary;  // empty: written in place
  bool toStandardOutput = false;
  int fd = -1;
  std::string pending;  // not yet written
  int error = 0;        // errno of the first failure
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (fd >= 0 && !toStandardOutput) close(fd);
    if (!temporary.empty()) unlink(temporary.c_str());
  }
};

void NoteFailure(OutputFile& file) { file.error = errno != 0 ? errno : EIO; }

Failure FailureOf(const OutputFile& file) {
  errno = file.error;
  return SystemFailure("cannot write", file.toStandardOutput ? std::string("standard output") : file.path);
}

// The target, with links followed; the temporary file is made on the
// first byte.
void Aim(OutputFile& file, const std::string& given) {
  if (given == "-") {
    file.toStandardOutput = true;
    return;
  }
  // Through a symbolic link, the file it names is replaced, not the link.
  file.path = given;
  if (char* target = realpath(given.c_str(), nullptr)) {
    file.path = target;
    std::free(target);
  }
}

bool Open(OutputFile& file) {
  if (file.toStandardOutput) {
    file.fd = STDOUT_FILENO;
    return true;
  }
  struct stat info {};
  if (stat(file.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    file.fd = open(file.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    std::string temporary = file.path + ".XXXXXX";
    file.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd >= 0) {
      file.temporary = temporary;
      if (fchmod(file.fd, ModeFor(file.path)) != 0) return false;
    }
  }
  return file.fd >= 0;
}

bool Flush(OutputFile& file) {
  if (file.fd < 0 && !Open(file)) return false;
  const bool written = WriteAll(file.fd, file.pending);
  file.pending.clear();
  return written;
}

Result<Done> Take(OutputFile& file, std::string_view bytes) {
  if (file.error != 0) return FailureOf(file);
  file.pending.append(bytes);
  if (file.pending.size() >= kPieceBytes && !Flush(file)) NoteFailure(file);
  if (file.error != 0) return FailureOf(file);
  return Done{};
}

// The last bytes, the close, and the rename over the old file.
bool Finish(OutputFile& file) {
  if (!Flush(file)) return false;
  if (file.toStandardOutput) return true;
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) return false;
  if (file.temporary.empty()) return true;
  if (rename(file.temporary.c_str(), file.path.c_str()) != 0) return false;
  file.temporary.clear();
  return true;
}

}  // namespace

Result<std::string> ReadStream(const std::string& path) {
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("cannot read", path);
  std::string stream;
  // A file's size is known: the stream is read into as much, not into
  // ever larger copies of itself.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    stream.reserve(static_cast<std::size_t>(info.st_size) + 1);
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

Result<Done> ReplaceFile(const std::string& given, const FileWriter& write) {
  OutputFile file;
  Aim(file, given);
  const ByteSink sink = [&file](std::string_view bytes) { return Take(file, bytes); };
  if (Result<Done> written = write(sink); std::holds_alternative<Failure>(written)) return written;
  if (file.error == 0 && !Finish(file)) NoteFailure(file);
  if (file.error != 0) return FailureOf(file);
  return Done{};
}

}  // namespace lumvar::preview
