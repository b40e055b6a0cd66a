// Where the real lumvar-preview writes its picture: through symbolic links,
// over another user's file, into descriptors the shell opened, pipes that do
// not block or have no reader, and never onto a disk.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

RunOutcome RunPreview(std::vector<std::string> args) { return RunLumvar(testing::MakePreviewRun(std::move(args))); }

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
  constexpr uid_t kNobody = 65534;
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
  int queued = 0;
  for (int waits = 0; waits < 6000 && queued < capacity; ++waits) {
    ioctl(ends[0], FIONREAD, &queued);
    if (queued < capacity) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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

}  // namespace
}  // namespace lumvar
