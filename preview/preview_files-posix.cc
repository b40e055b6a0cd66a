#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "preview/preview_files.h"

namespace lumvar::preview {
namespace {

// Bytes gathered before a write: a few system calls for a whole picture.
constexpr std::size_t kBufferSize = 65536;
constexpr int kMostLinks = 40;  // as the kernel follows them
// The own descriptors looked at for one that appends to a file.
constexpr long kMostDescriptorsSearched = 4096;
constexpr const char* kTemporaryName = ".lumvar-preview-XXXXXX";

Failure SystemFailure(const std::string& what, const std::string& shown, int error = errno) {
  return Failure{what + " " + shown + ": " + std::strerror(error)};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Waits until the descriptor takes or gives bytes: standard output may be a
// pipe set not to block.
bool AwaitReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!AwaitReady(fd, POLLOUT)) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<int> NumberAfter(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size()) return std::nullopt;
  int number = 0;
  for (const char c : path.substr(prefix.size())) {
    if (c < '0' || c > '9' || number > INT_MAX / 10) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The number of one of this process's descriptors that the path names.
std::optional<int> OwnDescriptor(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string pid = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(pid)})
    if (std::optional<int> fd = NumberAfter(path, prefix)) return fd;
  return std::nullopt;
}

// Another process's descriptor: /proc/PID/fd/N.
bool OtherDescriptor(const std::string& path) {
  if (path.rfind("/proc/", 0) != 0) return false;
  const std::size_t fd = path.find("/fd/");
  return fd != std::string::npos && NumberAfter(path.substr(fd), "/fd/").has_value();
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel's protection of shared folders (fs.protected_symlinks)
// lets this process follow the link: in a folder that is sticky and that
// anyone may write, such as /tmp, only a link of its own or of the
// folder's owner. The rule holds whatever the setting: the picture is
// renamed into place, where the kernel would not look.
bool MayFollow(const std::string& link, const struct stat& info) {
  struct stat folder {};
  if (stat(DirectoryOf(link).c_str(), &folder) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & kShared) != kShared || info.st_uid == geteuid() || info.st_uid == folder.st_uid;
}

// Where a chain of symbolic links ends: at a descriptor, at a file that is
// not a link, or at a name that is not there yet.
Result<std::string> FollowLinks(const std::string& given) {
  std::string path = given;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    if (OwnDescriptor(path) || OtherDescriptor(path)) return path;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (!MayFollow(path, info))
      return Failure{"will not write " + Quoted(given) + ": " + Quoted(path) +
                     " is another user's symbolic link in a shared folder"};
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return SystemFailure("cannot write", Quoted(given));
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') target.insert(0, DirectoryOf(path) + "/");
    path = target;
  }
  return SystemFailure("cannot write", Quoted(given), ELOOP);
}

Failure BlockDeviceFailure(const std::string& shown) {
  return Failure{"will not write " + shown + ": it is a block device, a disk and not a picture"};
}

Result<OutputFile> OpenDescriptor(const std::string& given, int fd) {
  OutputFile output;
  output.shown = given == "-" ? "standard output" : Quoted(given);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return SystemFailure("cannot write", output.shown, EBADF);
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISBLK(info.st_mode)) return BlockDeviceFailure(output.shown);
  output.fd = fd;  // its offset and its append mode are the shell's
  return output;
}

// The file status flags of another process's descriptor, from the
// "flags:" line of its fdinfo; none when that cannot be read.
std::optional<int> FlagsInFdinfo(const std::string& path) {
  std::string info = path;
  info.replace(info.find("/fd/"), 4, "/fdinfo/");
  FILE* file = std::fopen(info.c_str(), "re");
  if (!file) return std::nullopt;
  std::optional<int> flags;
  char line[256];
  while (!flags && std::fgets(line, sizeof line, file)) {
    char* end = nullptr;
    if (std::strncmp(line, "flags:", 6) != 0) continue;
    const unsigned long value = std::strtoul(line + 6, &end, 8);
    if (end != line + 6 && (*end == '\n' || *end == '\0') && value <= INT_MAX) flags = static_cast<int>(value);
  }
  (void)std::fclose(file);
  return flags;
}

// Whether one of this process's own descriptors holds the same file open to
// append: the shell's >> passed down to the run.
bool AppendedByOwnDescriptor(const struct stat& file) {
  const long most = std::min(sysconf(_SC_OPEN_MAX), kMostDescriptorsSearched);
  for (int fd = 0; fd < most; ++fd) {
    const int flags = fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags >= 0 && (flags & O_APPEND) && fstat(fd, &info) == 0 && info.st_dev == file.st_dev &&
        info.st_ino == file.st_ino)
      return true;
  }
  return false;
}

// How another process's descriptor is opened again: appending where it
// appends, from the start where it does not. A file whose mode cannot be
// read is never cut: it is appended to where this run holds it open to
// append, and refused otherwise.
Result<int> ModeOfOtherDescriptor(const std::string& shown, const std::string& path) {
  if (const std::optional<int> flags = FlagsInFdinfo(path)) return (*flags & O_APPEND) ? O_APPEND : O_TRUNC;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return SystemFailure("cannot write", shown);
  if (!S_ISREG(info.st_mode)) return 0;  // a pipe or a device has nothing to cut
  if (AppendedByOwnDescriptor(info)) return O_APPEND;
  return Failure{"will not write " + shown +
                 ": whether its descriptor appends cannot be read, and it is not cut unread"};
}

Failure OpenFailure(const std::string& shown, const std::string& path, int error) {
  struct stat info {};
  if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
    return Failure{"cannot write " + shown + ": it is a FIFO that nobody reads"};
  return SystemFailure("cannot write", shown, error);
}

// Another process's descriptor, a device or a FIFO: opened as it is, and
// appended to when that descriptor appends. A FIFO without a reader fails
// at once rather than waiting for one.
Result<OutputFile> OpenInPlace(const std::string& given, const std::string& path) {
  OutputFile output;
  output.shown = Quoted(given);
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (OtherDescriptor(path)) {
    const Result<int> mode = ModeOfOtherDescriptor(output.shown, path);
    if (const Failure* failure = std::get_if<Failure>(&mode)) return *failure;
    flags |= std::get<int>(mode);
  }
  output.fd = open(path.c_str(), flags);
  if (output.fd < 0) return OpenFailure(output.shown, path, errno);
  output.ownFd = true;
  // Writes wait as they do on any descriptor (WriteAll polls).
  if (fcntl(output.fd, F_SETFL, fcntl(output.fd, F_GETFL) & ~O_NONBLOCK) != 0)
    return SystemFailure("cannot write", output.shown);
  struct stat info {};
  if (fstat(output.fd, &info) == 0 && S_ISBLK(info.st_mode)) return BlockDeviceFailure(output.shown);
  return output;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A temporary file beside path, with the old file's mode and owner.
Result<OutputFile> OpenReplacement(const std::string& path, const struct stat* old) {
  OutputFile output;
  output.shown = Quoted(path);
  output.path = path;
  std::string temporary = DirectoryOf(path) + "/" + kTemporaryName;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return SystemFailure("cannot write", output.shown);
  output.temporary = temporary;
  output.fd = fd;
  output.ownFd = true;
  // The owner first: changing it clears the set-user-ID bits.
  if (old && (old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0)
    output.copyAtEnd = true;
  if (fchmod(fd, old ? old->st_mode & 07777 : NewFileMode()) != 0) return SystemFailure("cannot write", output.shown);
  return output;
}

Result<Done> Flush(OutputFile& output) {
  if (!WriteAll(output.fd, output.buffer)) return SystemFailure("cannot write", output.shown);
  output.buffer.clear();
  return Done{};
}

// The new file's bytes over the old file, which keeps its owner. The space
// for them is reserved first, without changing the old file's bytes or
// size: a disk too full to hold them leaves the old file as it was. Where
// the file system cannot reserve space, the old file is not written.
Result<Done> CopyOver(OutputFile& output) {
  struct stat made {};
  if (fstat(output.fd, &made) != 0) return SystemFailure("cannot write", output.shown);
  const int to = open(output.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (to < 0) return SystemFailure("cannot write", output.shown);
  int error = 0;
  if (made.st_size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0) {
    error = errno;
    (void)close(to);
    if (error == EOPNOTSUPP)
      return Failure{"cannot write " + output.shown + ": its file system cannot set aside the space for the copy"};
    return SystemFailure("cannot write", output.shown, error);
  }
  bool copied = lseek(output.fd, 0, SEEK_SET) == 0;
  char block[kBufferSize];
  for (ssize_t n; copied && (n = read(output.fd, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    copied = n > 0 && WriteAll(to, std::string_view(block, static_cast<std::size_t>(n)));
  }
  // Whatever of the old file lies beyond the new one's end goes.
  copied = copied && ftruncate(to, made.st_size) == 0;
  error = errno;
  if (close(to) != 0 || !copied) return SystemFailure("cannot write", output.shown, copied ? errno : error);
  return Done{};
}

}  // namespace

Result<std::string> ReadStream(const std::string& path) {
  const std::string shown = path == "-" ? "standard input" : Quoted(path);
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("cannot read", shown);
  std::string stream;
  // A file's size is known: the stream is read into as much, not into ever
  // larger copies of itself.
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    stream.reserve(static_cast<std::size_t>(info.st_size) + 1);
  char buffer[kBufferSize];
  std::optional<Failure> failure;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(fd, POLLIN)) continue;
    if (n < 0) failure = SystemFailure("cannot read", shown);
    if (n <= 0) break;
    stream.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO) close(fd);
  if (failure) return *failure;
  return stream;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : shown(std::move(other.shown)),
      path(std::move(other.path)),
      temporary(std::move(other.temporary)),
      fd(std::exchange(other.fd, -1)),
      ownFd(std::exchange(other.ownFd, false)),
      copyAtEnd(other.copyAtEnd),
      buffer(std::move(other.buffer)) {
  other.temporary.clear();
}

OutputFile::~OutputFile() {
  if (ownFd && fd >= 0) close(fd);
  if (!temporary.empty()) unlink(temporary.c_str());
}

Result<OutputFile> OpenOutput(const std::string& given) {
  if (given == "-") return OpenDescriptor(given, STDOUT_FILENO);
  Result<std::string> followed = FollowLinks(given);
  if (Failure* failure = std::get_if<Failure>(&followed)) return *failure;
  const std::string& path = std::get<std::string>(followed);
  if (const std::optional<int> fd = OwnDescriptor(path)) return OpenDescriptor(given, *fd);
  if (OtherDescriptor(path)) return OpenInPlace(given, path);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return SystemFailure("cannot write", Quoted(path));
    return OpenReplacement(path, nullptr);
  }
  if (S_ISBLK(info.st_mode)) return BlockDeviceFailure(Quoted(given));
  if (S_ISDIR(info.st_mode)) return SystemFailure("cannot write", Quoted(path), EISDIR);
  // Renaming a new file over a device or a FIFO would put a file in its
  // place (-o /dev/null as root).
  if (!S_ISREG(info.st_mode)) return OpenInPlace(given, path);
  return OpenReplacement(path, &info);
}

Result<Done> WriteOutput(OutputFile& output, std::string_view bytes) {
  output.buffer.append(bytes);
  if (output.buffer.size() < kBufferSize) return Done{};
  return Flush(output);
}

Result<Done> FinishOutput(OutputFile& output) {
  if (Result<Done> flushed = Flush(output); std::holds_alternative<Failure>(flushed)) return flushed;
  if (output.copyAtEnd) {
    if (Result<Done> copied = CopyOver(output); std::holds_alternative<Failure>(copied)) return copied;
  }
  // A file system may report a failed write only when the file is closed.
  if (output.ownFd && close(std::exchange(output.fd, -1)) != 0) return SystemFailure("cannot write", output.shown);
  if (output.temporary.empty()) return Done{};
  if (!output.copyAtEnd && rename(output.temporary.c_str(), output.path.c_str()) != 0)
    return SystemFailure("cannot write", output.shown);
  if (output.copyAtEnd) unlink(output.temporary.c_str());
  output.temporary.clear();  // in the old file's place now, or copied over it
  return Done{};
}

}  // namespace lumvar::preview
