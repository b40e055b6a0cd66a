// Where the real lumvar-preview writes its picture: through symbolic links,
// over another user's file, into descriptors the shell opened, pipes that do
// not block or have no reader, and never onto a disk.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/memory_printer.h"
#include "tests/test_support.h"

namespace lumvar {
namespace {

using testing::CommandOutput;
using testing::LumvarRun;
using testing::ReadFile;
using testing::RunLumvar;
using testing::RunOutcome;
using testing::TempDir;

constexpr uid_t kNobody = 65534;

using testing::RunPreview;

std::string LabelIn(const TempDir& dir) {
  const std::string stream = dir.File("label.prn");
  std::ofstream(stream, std::ios::binary) << testing::ExpectedStream("A", true);
  return stream;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsPng(const std::string& bytes) { return bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n"; }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A link keeps being a link: the file it leads to is written, and where
// that file cannot be made, the run fails and the link stays as it was.
TEST(PreviewFilesEndToEndTest, LinksLeadToTheFileWritten) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  std::filesystem::create_directory(dir.File("pictures"));
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target
    std::string target;                                      // the file written, or none
    std::string error;                                       // the one line of a failed run
  } cases[] = {
      {"to a missing file", {{"a.png", dir.File("pictures/a-target.png")}}, dir.File("pictures/a-target.png"), ""},
      {"relative, to a missing file", {{"b.png", "pictures/b-target.png"}}, dir.File("pictures/b-target.png"), ""},
      {"two links to a missing file",
       {{"c.png", "c-middle.png"}, {"c-middle.png", "pictures/c-target.png"}},
       dir.File("pictures/c-target.png"),
       ""},
      {"into a missing folder",
       {{"d.png", "missing/d-target.png"}},
       "",
       "lumvar-preview: cannot write '" + dir.path + "/missing/d-target.png': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, target] : c.links) ASSERT_EQ(symlink(target.c_str(), dir.File(link).c_str()), 0);
    const std::string given = dir.File(c.links.front().first);
    const RunOutcome outcome = RunPreview({"-o", given, stream});
    EXPECT_EQ(outcome.status, c.error.empty() ? 0 : 2) << outcome.errors;
    EXPECT_EQ(outcome.errors, c.error);
    for (const auto& [link, target] : c.links) EXPECT_TRUE(IsLink(dir.File(link))) << link;
    if (!c.target.empty()) {
      EXPECT_TRUE(IsPng(ReadFile(c.target)));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// Root replacing a user's file gives the new one the old owner and mode; a
// user who may write another's file, but not give it away, writes over it.
TEST(PreviewFilesEndToEndTest, AReplacedFileKeepsItsOwnerAndMode) {
  if (geteuid() != 0) LUMVAR_SKIP("giving a file to another user needs root");
  TempDir dir;
  chmod(dir.path.c_str(), 01777);
  const std::string stream = LabelIn(dir);
  chmod(stream.c_str(), 0644);
  // A copy of the binary that the other user may run, wherever the checkout lives.
  const std::string binary = dir.File("lumvar-preview");
  std::filesystem::copy_file(LUMVAR_PREVIEW_BINARY, binary);
  chmod(binary.c_str(), 0755);
  const struct {
    std::string name;
    uid_t owner, runAs;
    mode_t mode;
  } cases[] = {{"root over a user's file", kNobody, 0, 0604}, {"a user over root's file", 0, kNobody, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = dir.File("picture-" + std::to_string(c.runAs) + ".png");
    std::ofstream(picture) << "old";
    ASSERT_EQ(chown(picture.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(picture.c_str(), c.mode), 0);
    LumvarRun run = testing::MakePreviewRun({"-o", picture, stream});
    run.binary = binary;
    if (c.runAs != 0) run.uid = c.runAs;
    const RunOutcome outcome = RunLumvar(run);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    struct stat info {};
    ASSERT_EQ(stat(picture.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.owner);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_TRUE(IsPng(ReadFile(picture)));
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 4u) << "no temporary file is left";
}

// /dev/stdout and /proc/self/fd/1 are the descriptor the shell opened: a
// file opened with >> keeps what it held, one opened with > is written from
// its start.
TEST(PreviewFilesEndToEndTest, DescriptorsAreWrittenAsTheShellOpenedThem) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  ASSERT_EQ(RunPreview({"-o", dir.File("picture.png"), stream}).status, 0);
  const std::string picture = ReadFile(dir.File("picture.png"));
  for (const std::string name : {"/dev/stdout", "/proc/self/fd/1"}) {
    for (const bool append : {true, false}) {
      SCOPED_TRACE(name + (append ? " >>" : " >"));
      const std::string file = dir.File("out.txt");
      std::ofstream(file, std::ios::trunc) << "earlier lines\n";
      const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
      ASSERT_GE(fd, 0);
      LumvarRun run = testing::MakePreviewRun({"--format", "png", "-o", name, stream});
      run.output = testing::Handle::kGiven;
      run.outputFd = fd;
      const RunOutcome outcome = RunLumvar(run);
      close(fd);
      EXPECT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_EQ(ReadFile(file), (append ? "earlier lines\n" : "") + picture);
      EXPECT_FALSE(IsLink(file));
    }
  }
}

// A name may be as long as the file system allows: the temporary file's
// name does not grow with it.
TEST(PreviewFilesEndToEndTest, TheLongestNameIsWritten) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  const std::string name = dir.File(std::string(250, 'n') + ".png");
  ASSERT_EQ(std::string(250, 'n').size() + 4, 254u);
  const RunOutcome outcome = RunPreview({"-o", name, stream});
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_TRUE(IsPng(ReadFile(name)));
}

// A pipe set not to block is waited for until its reader takes more.
TEST(PreviewFilesEndToEndTest, ANonBlockingPipeIsWaitedFor) {
  TempDir dir;
  const std::string stream = dir.File("labels.prn");
  {
    std::ofstream out(stream, std::ios::binary);
    for (int i = 0; i < 100; ++i) out << testing::ExpectedStream("LABEL " + std::to_string(i), true);
  }
  ASSERT_EQ(RunPreview({"-o", dir.File("picture.svg"), stream}).status, 0);
  const std::string picture = ReadFile(dir.File("picture.svg"));
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const int capacity = fcntl(ends[1], F_GETPIPE_SZ);
  ASSERT_GT(picture.size(), static_cast<std::size_t>(capacity)) << "the picture must fill the pipe";
  ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  RunOutcome outcome;
  std::thread preview([&] {
    LumvarRun run = testing::MakePreviewRun({"--format", "svg", "-o", "-", stream});
    run.output = testing::Handle::kGiven;
    run.outputFd = ends[1];
    outcome = RunLumvar(run);
  });
  // Nothing is read until the pipe is full: the run then meets EAGAIN.
  testing::WaitUntil([&] {
    int queued = 0;
    return ioctl(ends[0], FIONREAD, &queued) == 0 && queued >= capacity;
  });
  std::string received;
  char buffer[65536];
  close(ends[1]);  // the run holds its own copy
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  preview.join();
  close(ends[0]);
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(received, picture);
}

// A pipe whose reader is gone is a failed write, told in one line.
TEST(PreviewFilesEndToEndTest, APipeWithoutAReaderIsOneLine) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  LumvarRun run = testing::MakePreviewRun({"--format", "png", "-o", "-", stream});
  run.output = testing::Handle::kGiven;
  run.outputFd = ends[1];
  const RunOutcome outcome = RunLumvar(run);
  close(ends[1]);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors, "lumvar-preview: cannot write standard output: Broken pipe\n");
}

// A loop device over an image file stands in for a disk.
struct LoopDevice {
  std::string image, device;
  explicit LoopDevice(const TempDir& dir) : image(dir.File("disk.img")) {
    std::string sectors(1 << 20, '\0');
    for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<char>(i * 7 + 1);
    std::ofstream(image, std::ios::binary) << sectors;
    int status = 1;
    device = CommandOutput("losetup -f --show '" + image + "' 2>/dev/null", &status);
    if (status != 0 || device.empty()) device.clear();
    if (!device.empty() && device.back() == '\n') device.pop_back();
  }
  ~LoopDevice() {
    if (!device.empty()) CommandOutput("losetup -d '" + device + "'");
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
};

TEST(PreviewFilesEndToEndTest, ABlockDeviceIsNeverWritten) {
  if (geteuid() != 0) LUMVAR_SKIP("making a loop device needs root");
  TempDir dir;
  const std::string stream = LabelIn(dir);
  LoopDevice disk(dir);
  if (disk.device.empty()) LUMVAR_SKIP("no loop device can be made here (losetup -f failed)");
  const std::string sectors = ReadFile(disk.image);
  ASSERT_EQ(symlink(disk.device.c_str(), dir.File("disk.png").c_str()), 0);
  const std::string refusal =
      "lumvar-preview: will not write '" + disk.device + "': it is a block device, a disk and not a picture\n";
  for (const std::string& name : {disk.device, dir.File("disk.png")}) {
    SCOPED_TRACE(name);
    const RunOutcome outcome = RunPreview({"-o", name, "--format", "png", stream});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
    EXPECT_NE(outcome.errors.find("it is a block device"), std::string::npos) << outcome.errors;
  }
  EXPECT_EQ(RunPreview({"-o", disk.device, "--format", "png", stream}).errors, refusal);
  // Standard output opened on the disk by the shell.
  const int fd = open(disk.device.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LumvarRun run = testing::MakePreviewRun({"--format", "png", "-o", "-", stream});
  run.output = testing::Handle::kGiven;
  run.outputFd = fd;
  const RunOutcome outcome = RunLumvar(run);
  close(fd);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors,
            "lumvar-preview: will not write standard output: it is a block device, a disk and not a picture\n");
  CommandOutput("blockdev --flushbufs '" + disk.device + "' 2>/dev/null");
  EXPECT_TRUE(ReadFile(disk.image) == sectors) << "the disk was written";
}

// A copy of lumvar-preview and a stream that another user may use, in a
// folder that user may enter, wherever the checkout lives.
struct PublicPreview {
  TempDir dir;
  std::string binary = dir.File("lumvar-preview");
  std::string stream;
  PublicPreview() {
    chmod(dir.path.c_str(), 0755);
    std::filesystem::copy_file(LUMVAR_PREVIEW_BINARY, binary);
    chmod(binary.c_str(), 0755);
    stream = dir.File("labels.prn");
    {
      std::ofstream out(stream, std::ios::binary);
      for (int i = 0; i < 100; ++i) out << testing::ExpectedStream("LABEL " + std::to_string(i), true);
    }
    chmod(stream.c_str(), 0644);
  }
};

// The kernel follows a link in a sticky folder that anyone may write (/tmp)
// only for the link's owner or the folder's: root's picture never lands in
// a file that another user's link points at.
TEST(PreviewFilesEndToEndTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) LUMVAR_SKIP("links of another user's need root");
  TempDir dir;
  const std::string stream = LabelIn(dir);
  const std::string secret = dir.File("secret");
  const struct {
    std::string name;
    mode_t folderMode;
    uid_t folderOwner;
    std::vector<std::pair<std::string, uid_t>> links;  // in the folder, each to the next, the last to the secret
    bool followed;
  } cases[] = {
      {"another user's link in /tmp", 01777, 0, {{"label.png", kNobody}}, false},
      {"root's link to another user's link", 01777, 0, {{"label.png", 0}, {"next.png", kNobody}}, false},
      {"root's own link in /tmp", 01777, 0, {{"label.png", 0}}, true},
      {"another user's link in a folder that user owns", 01777, kNobody, {{"label.png", kNobody}}, true},
      {"another user's link in a folder only root writes", 0755, 0, {{"label.png", kNobody}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir.File("shared-" + std::to_string(n++));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    std::ofstream(secret, std::ios::trunc) << "root's secret";
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      const std::string link = folder + "/" + c.links[i].first;
      const std::string target = i + 1 < c.links.size() ? folder + "/" + c.links[i + 1].first : secret;
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), c.links[i].second, c.links[i].second), 0);
    }
    const std::string given = folder + "/" + c.links.front().first;
    const RunOutcome outcome = RunPreview({"-o", given, stream});
    for (const auto& [link, owner] : c.links) EXPECT_TRUE(IsLink(folder + "/" + link)) << link;
    if (c.followed) {
      EXPECT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_TRUE(IsPng(ReadFile(secret)));
    } else {
      const std::string refused = folder + "/" + std::find_if(c.links.begin(), c.links.end(), [](const auto& link) {
                                                   return link.second == kNobody;
                                                 })->first;
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.errors, "lumvar-preview: will not write '" + given + "': '" + refused +
                                    "' is another user's symbolic link in a shared folder\n");
      EXPECT_EQ(ReadFile(secret), "root's secret");
    }
  }
}

// A wrapper that mounts a tmpfs of the size given at the folder given, puts
// a file of root's in it, runs the binary there as another user, and keeps
// a copy of that file and a list of the folder where the test can read
// them: the mount is the run's own.
std::vector<std::string> OnASmallDisk(const std::string& folder, long bytes, const std::string& kept) {
  const std::string script =
      "m=$1; kept=$2; size=$3; shift 3;"
      " mount -t tmpfs -o size=$size,mode=1777 tmpfs \"$m\" || exit 125;"
      " printf old > \"$m/picture.png\" && chmod 666 \"$m/picture.png\" || exit 125;"
      " /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; status=$?;"
      " cp \"$m/picture.png\" \"$kept\" && ls -A \"$m\" > \"$kept.list\"; exit $status";
  return {"/usr/bin/unshare",   "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh", folder, kept,
          std::to_string(bytes)};
}

// A user writing root's file cannot give a new one root's ownership, so the
// picture is copied over the old file: on a disk with room for the picture
// only once, the old file stays whole.
TEST(PreviewFilesEndToEndTest, ACopyOverTheOldFileOnAFullDiskKeepsIt) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  if (access("/usr/bin/setpriv", X_OK) != 0) LUMVAR_SKIP("setpriv (Debian package util-linux) is not installed");
  PublicPreview preview;
  const std::string reference = preview.dir.File("reference.png");
  ASSERT_EQ(RunPreview({"-o", reference, preview.stream}).status, 0);
  const std::string picture = ReadFile(reference);
  constexpr long kPage = 4096;
  const long pages = (static_cast<long>(picture.size()) + kPage - 1) / kPage;
  ASSERT_GT(pages, 4) << "the picture must need more than the disk's spare pages";
  const std::string folder = preview.dir.File("disk");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const struct {
    std::string name;
    long bytes;
    int status;
    std::string after;
  } cases[] = {
      {"room for two pictures", (2 * pages + 4) * kPage, 0, picture},
      {"room for one picture", (pages + 2) * kPage, 2, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = preview.dir.File("kept.png");
    LumvarRun run = testing::MakePreviewRun({"-o", folder + "/picture.png", preview.stream});
    run.binary = preview.binary;
    run.wrapper = OnASmallDisk(folder, c.bytes, kept);
    const RunOutcome outcome = RunLumvar(run);
    ASSERT_NE(outcome.status, 125) << "the disk could not be made";
    EXPECT_EQ(outcome.status, c.status) << outcome.errors;
    if (c.status != 0) {
      EXPECT_EQ(outcome.errors, "lumvar-preview: cannot write '" + folder + "/picture.png': No space left on device\n");
    }
    EXPECT_EQ(ReadFile(kept), c.after);
    EXPECT_EQ(ReadFile(kept + ".list"), "picture.png\n") << "no temporary file is left";
  }
}

// A FIFO that nobody reads is an error at once, not a wait for a reader.
TEST(PreviewFilesEndToEndTest, AFifoWithoutAReaderFailsAtOnce) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  const std::string fifo = dir.File("picture.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  LumvarRun run = testing::MakePreviewRun({"-o", fifo, stream});
  run.killAfterSeconds = 20;  // a run that waits for a reader never ends
  const RunOutcome outcome = RunLumvar(run);
  EXPECT_TRUE(outcome.exited) << "it waited for a reader";
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.errors, "lumvar-preview: cannot write '" + fifo + "': it is a FIFO that nobody reads\n");
  struct stat info {};
  EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the FIFO stays";
}

// Scripts read what lumvar-preview writes to standard output: what does not
// get there fails the run.
TEST(PreviewFilesEndToEndTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  const RunOutcome scan = RunPreview({"--scan", stream});
  if (scan.status == 2 && scan.errors.find("needs the zbar library") != std::string::npos) LUMVAR_SKIP(scan.errors);
  ASSERT_EQ(scan.status, 0) << scan.errors;
  const std::vector<std::string> runs[] = {{"--scan", stream}, {"--version"}, {"--help"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.front());
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    LumvarRun run = testing::MakePreviewRun(args);
    run.output = testing::Handle::kGiven;
    run.outputFd = full;
    const RunOutcome outcome = RunLumvar(run);
    close(full);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, "lumvar-preview: cannot write standard output: No space left on device\n");
  }
}

// Another process's descriptor is opened again as it was opened; where its
// mode cannot be read (its fdinfo hidden here), the file is never cut: it is
// appended to when the run holds it open to append too, and refused
// otherwise.
TEST(PreviewFilesEndToEndTest, ADescriptorWhoseModeCannotBeReadIsNotCut) {
  if (const std::string missing = testing::PrivateMountsMissing(); !missing.empty()) LUMVAR_SKIP(missing);
  TempDir dir;
  const std::string stream = LabelIn(dir);
  ASSERT_EQ(RunPreview({"-o", dir.File("picture.png"), stream}).status, 0);
  const std::string picture = ReadFile(dir.File("picture.png"));
  ASSERT_EQ(mkdir(dir.File("empty").c_str(), 0755), 0);
  const std::string fdinfo = "/proc/" + std::to_string(getpid()) + "/fdinfo";
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "the run's standard output too" : "another process's only");
    const std::string file = dir.File("out.txt");
    std::ofstream(file, std::ios::trunc) << "earlier lines\n";
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string name = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    LumvarRun run = testing::MakePreviewRun({"--format", "png", "-o", name, stream});
    run.wrapper = testing::InPrivateMounts("mount --bind \"$1\" " + fdinfo, {dir.File("empty")});
    if (held) {
      run.output = testing::Handle::kGiven;
      run.outputFd = fd;
    }
    const RunOutcome outcome = RunLumvar(run);
    close(fd);
    if (held) {
      EXPECT_EQ(outcome.status, 0) << outcome.errors;
      EXPECT_EQ(ReadFile(file), "earlier lines\n" + picture);
    } else {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.errors, "lumvar-preview: will not write '" + name +
                                    "': whether its descriptor appends cannot be read, and it is not cut unread\n");
      EXPECT_EQ(ReadFile(file), "earlier lines\n");
    }
  }
}

// A picture, a document or an archive given as the stream is told in one
// line, and nothing is drawn from it.
TEST(PreviewFilesEndToEndTest, AFileThatIsNoPrinterStreamIsOneLine) {
  TempDir dir;
  const std::string stream = LabelIn(dir);
  ASSERT_EQ(RunPreview({"-o", dir.File("label.png"), stream}).status, 0);
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\n";
  std::string noise(4096, '\0');
  std::mt19937 random(20);
  for (char& byte : noise) byte = static_cast<char>(random());
  const struct {
    std::string name, bytes, why;
  } cases[] = {
      {"a PNG picture", ReadFile(dir.File("label.png")), "it is a PNG picture"},
      {"a JPEG picture", "\xff\xd8\xff\xe0" + text, "it is a JPEG picture"},
      {"a GIF picture", "GIF89a" + text, "it is a GIF picture"},
      {"a PDF document", "%PDF-1.5\n" + text, "it is a PDF document"},
      {"a ZIP archive", std::string("PK\x03\x04", 4) + text, "it is a ZIP archive"},
      {"a gzip archive", "\x1f\x8b\x08" + text, "it is a gzip archive"},
      {"random bytes", noise, "control codes that no printer family prints"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string given = dir.File("given");
    std::ofstream(given, std::ios::binary | std::ios::trunc) << c.bytes;
    for (const std::string printer : {"auto", "epson", "hp"}) {
      SCOPED_TRACE(printer);
      const RunOutcome outcome = RunPreview({"-p", printer, "-o", dir.File("out.png"), given});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(Lines(outcome.errors), 1) << outcome.errors;
      EXPECT_EQ(outcome.errors.rfind("lumvar-preview: '" + given + "' is not a printer stream: ", 0), 0u)
          << outcome.errors;
      EXPECT_NE(outcome.errors.find(c.why), std::string::npos) << outcome.errors;
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));
    }
  }
}

// A line that reaches a sheet's right edge by a sum of spacings that misses
// it by a rounding error: the bar codes there are judged at a resolution a
// printer has, not at billions of dots per inch.
TEST(PreviewFilesEndToEndTest, ALineAtTheSheetsEdgeLeavesNoSliverOfABar) {
  TempDir dir;
  const struct {
    std::string name, stream;
  } cases[] = {
      {"99 spaces at 12 cpi",
       "\x1b"
       "E\x1b(s12H" +
           std::string(99, ' ') + "\xdb\xdb\xdb"},
      {"a pitch a billionth off 20 cpi",
       "\x1b"
       "E\x1b(s10H" +
           std::string(81, '\xdb') + " \x1b(s20.000000004H \xdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = dir.File("edge.prn");
    std::ofstream(stream, std::ios::binary | std::ios::trunc) << c.stream;
    const RunOutcome outcome = RunPreview({"--scan", stream});
    if (outcome.errors.find("needs the zbar library") != std::string::npos) LUMVAR_SKIP(outcome.errors);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.output, "no bar code found\n");
    EXPECT_EQ(outcome.status, 1);
  }
}

}  // namespace
}  // namespace lumvar
