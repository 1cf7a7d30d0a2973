// Text-file channels on real files in a temporary station directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>

#include "devices/files.h"
#include "runtime/failure.h"
#include "support/failure_message.h"
#include "support/station_directory.h"

namespace station {
namespace {

using test::failureOf;

// The names in the directory, to see that no side file is left behind.
std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted before they are compared with a
  // written list.
  std::sort(names.begin(), names.end());
  return names;
}

// The order of the members matters. The current directory is set from the path of station, and
// destruction runs backwards, so channels still open are closed while the directory exists and is
// current.
class FilesTest : public testing::Test {
protected:
  test::StationDirectory station;
  test::CurrentDirectory inStation{station.path()};
  Channels channels;
};

// A leading letter and colon are dropped and backslashes turned round, so a path after C: stays
// absolute while d:AOS.DMP becomes relative. A digit is no drive letter, so 1:X is kept whole.
TEST(HostPath, BackslashesAndDriveLetter) {
  EXPECT_EQ(hostPath("C:\\SAT\\TRACK.BAT"), "/SAT/TRACK.BAT");
  EXPECT_EQ(hostPath("/home/op/sat\\TRACK.BAT"), "/home/op/sat/TRACK.BAT");
  EXPECT_EQ(hostPath("\\TRACK.BAT"), "/TRACK.BAT");
  EXPECT_EQ(hostPath("d:AOS.DMP"), "AOS.DMP");
  EXPECT_EQ(hostPath("AOS.DMP"), "AOS.DMP");
  EXPECT_EQ(hostPath("1:X"), "1:X");
}

TEST_F(FilesTest, OpeningFailuresHaveTheirMessages) {
  station.write("SUB/FILE", "x");
  // Only the last part is missing here, which gives "File not found". A missing directory, or a
  // plain file used as one, gives "Path not found" in each of the modes tried below.
  EXPECT_EQ(failureOf([&] { channels.openTextFile("AOS.DMP", 1, FileMode::Input); }), "File not found");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("NOWHERE\\AOS.DMP", 1, FileMode::Input); }), "Path not found");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("NOWHERE\\TRACK.BAT", 1, FileMode::Output); }), "Path not found");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("SUB\\FILE\\X", 1, FileMode::Append); }), "Path not found");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("SUB", 1, FileMode::Output); }), "Path/File access error");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("SUB", 1, FileMode::Input); }), "Path/File access error");
  EXPECT_EQ(failureOf([&] { channels.openTextFile("", 1, FileMode::Input); }), "Bad file name");
  EXPECT_EQ(failureOf([&] { channels.openTextFile(std::string(300, 'A'), 1, FileMode::Output); }), "Bad file name");
}

TEST_F(FilesTest, InputReadsItemsAndSeesTheEndMark) {
  station.write("AOS.DMP", "AO-10, 12 \r\nnext line\r\n\x1a"
                           "junk");
  channels.openTextFile("AOS.DMP", 1, FileMode::Input);
  EXPECT_EQ(channels.readItem(1), "AO-10");
  // The blank after 12 is dropped and the line end is used up with the item, so the whole-line
  // read below starts at "next line".
  EXPECT_EQ(channels.readNumberItem(1), 12);
  EXPECT_FALSE(channels.atEndOfFile(1));
  EXPECT_EQ(channels.readWholeLine(1), "next line");
  // The 0x1A byte ends the input although more bytes follow it in the file.
  EXPECT_TRUE(channels.atEndOfFile(1));
  EXPECT_EQ(failureOf([&] { channels.readWholeLine(1); }), "Input past end of file");
  EXPECT_EQ(failureOf([&] { channels.writeText(1, "x", true); }), "Bad file mode");
}

TEST_F(FilesTest, OutputReplacesTheFileWhenClosedKeepingItsPermissions) {
  station.write("AOS.DMP", "old content that is longer\r\n");
  ::chmod(station.file("AOS.DMP").c_str(), 0640);
  channels.openTextFile("AOS.DMP", 1, FileMode::Output);
  channels.writeText(1, "A", false);
  channels.writeText(1, std::string(1000, 'b'), true); // past one 512-byte buffer
  EXPECT_EQ(failureOf([&] { channels.atEndOfFile(1); }), "Bad file mode");
  EXPECT_EQ(station.read("AOS.DMP"), "old content that is longer\r\n"); // whole until the close
  channels.closeAllFiles();
  EXPECT_EQ(station.read("AOS.DMP"), "A" + std::string(1000, 'b') + "\r\n");
  struct stat info {};
  ::stat(station.file("AOS.DMP").c_str(), &info);
  // The mask leaves out the file type bits. A newly made file would take its mode from the
  // defaults, so 0640 shows that the old mode was carried over to the replacement.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(station.path()), std::vector<std::string>{"AOS.DMP"});
}

// A file the station shares through a symbolic link: the link stays, and its target (through a chain of links,
// relative ones from the link's own directory) is replaced in its own directory, or made when it is not there.
TEST_F(FilesTest, OutputThroughALinkReplacesItsTarget) {
  namespace fs = std::filesystem;
  station.write("shared/AOS.DMP", "old passes\r\n");
  ::chmod(station.file("shared/AOS.DMP").c_str(), 0640);
  fs::create_symlink("shared/AOS.DMP", station.file("LINK.DMP"));
  fs::create_symlink("LINK.DMP", station.file("AOS.DMP"));
  fs::create_symlink(station.file("shared/NEW.BAT"), station.file("TRACK.BAT"));
  for (const std::string name : {"AOS.DMP", "TRACK.BAT"}) {
    channels.openTextFile(name, 1, FileMode::Output);
    channels.writeText(1, "new " + name, true);
    channels.closeAllFiles();
  }
  EXPECT_TRUE(fs::is_symlink(station.file("AOS.DMP")));
  EXPECT_TRUE(fs::is_symlink(station.file("TRACK.BAT")));
  EXPECT_EQ(station.read("shared/AOS.DMP"), "new AOS.DMP\r\n");
  EXPECT_EQ(station.read("shared/NEW.BAT"), "new TRACK.BAT\r\n");
  struct stat info {};
  ::stat(station.file("shared/AOS.DMP").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(station.path()), (std::vector<std::string>{"AOS.DMP", "LINK.DMP", "TRACK.BAT", "shared"}));
  EXPECT_EQ(namesIn(station.file("shared")), (std::vector<std::string>{"AOS.DMP", "NEW.BAT"}));

  // A link to itself never resolves, so opening it must fail rather than follow it for ever.
  fs::create_symlink("LOOP", station.file("LOOP"));
  EXPECT_EQ(failureOf([&] { channels.openTextFile("LOOP", 1, FileMode::Output); }), "Path/File access error");
}

TEST_F(FilesTest, OutputCreatesAFileAndChannelsCloseWhenTheyGo) {
  {
    // No closeAllFiles is called on this object: its destructor has to put the written text in
    // place.
    Channels scoped;
    scoped.openTextFile(station.file("TRACK.BAT").string(), 2, FileMode::Output);
    scoped.writeText(2, "CALL AO-10.BAT", true);
  }
  EXPECT_EQ(station.read("TRACK.BAT"), "CALL AO-10.BAT\r\n");
  channels.openTextFile("EMPTY", 1, FileMode::Output);
  channels.closeAllFiles();
  EXPECT_EQ(station.read("EMPTY"), "");
  EXPECT_EQ(namesIn(station.path()), (std::vector<std::string>{"EMPTY", "TRACK.BAT"}));
}

TEST_F(FilesTest, AppendGoesOnAfterTheContentOrFromAnEndMark) {
  const std::string early(200, 'x');
  // Each case gives the file before opening and after appending "new". Only the last 128 bytes are
  // searched for an end mark. In the fifth case the mark is the first of 201 bytes and stays; in
  // the sixth the mark and 127 more bytes fill the 128, so the file is cut back to its first 200
  // bytes.
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "new\r\n"}, // created when missing
      {"one\r\n", "one\r\nnew\r\n"},
      {"one\r\n\x1a", "one\r\nnew\r\n"}, // the end mark is overwritten
      {"one\x1a"
       "two\x1a"
       "three",
       "onenew\r\n"},                               // from the first mark, the rest cut
      {"\x1a" + early, "\x1a" + early + "new\r\n"}, // a mark before the last 128 bytes stays
      {early + "\x1a" + std::string(127, 'y'), early + "new\r\n"},
  };
  for (const auto& c : cases) {
    // The file of the previous case has to go, because an empty "before" stands for a missing
    // file.
    std::filesystem::remove(station.file("LOG.NUX"));
    if (!c.before.empty()) {
      station.write("LOG.NUX", c.before);
    }
    channels.openTextFile("LOG.NUX", 1, FileMode::Append);
    channels.writeText(1, "new", true);
    channels.closeAllFiles();
    EXPECT_EQ(station.read("LOG.NUX"), c.after) << testing::PrintToString(c.before);
  }
}

TEST_F(FilesTest, UnopenedChannelsAndTakenNumbers) {
  EXPECT_EQ(failureOf([&] { channels.readItem(1); }), "Bad file mode");
  EXPECT_EQ(failureOf([&] { channels.writeText(5, "x", false); }), "Illegal function call");
  channels.openTextFile("A", 1, FileMode::Output);
  // The channel number is what counts: B is a different file, but 1 is still held by A.
  EXPECT_EQ(failureOf([&] { channels.openTextFile("B", 1, FileMode::Output); }), "Illegal function call");
}

// A disk that fills while AOS.DMP is rewritten leaves the old file whole and no side file behind.
TEST(FullDisk, OutputLeavesTheOldFileWhole) {
  test::StationDirectory station;
  const auto mountPoint = station.file("disk");
  std::filesystem::create_directory(mountPoint);
  // Mounting needs privileges that a test run may lack, so the test is skipped then, before
  // Unmount is built.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  // Built only after a successful mount and destroyed before station, so the tmpfs is detached
  // before the temporary directory goes. MNT_DETACH lets the unmount succeed even while something
  // in it is still in use.
  struct Unmount {
    std::filesystem::path where;
    ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const std::string old = "AO-10, 163284003, 1200,old,  1 \r\n";
  {
    // The temporary stream closes at the end of this statement, so the old content is stored
    // before FILLER takes the remaining space.
    std::ofstream(mountPoint / "AOS.DMP", std::ios::binary) << old;
    std::ofstream filler(mountPoint / "FILLER", std::ios::binary);
    const std::string block(4096, 'f');
    // The stream turns false at the first block that no longer fits, which ends the loop with the
    // disk full.
    while (filler.write(block.data(), block.size())) {
    }
  }
  test::CurrentDirectory inDisk(mountPoint);
  Channels channels;
  const std::string failure = failureOf([&] {
    channels.openTextFile("AOS.DMP", 1, FileMode::Output);
    // A hundred lines of 102 bytes make 10200 bytes, far past one buffer. The failure may come
    // from a write or from the close, so both are inside the lambda.
    for (int line = 0; line < 100; ++line) {
      channels.writeText(1, std::string(100, 'n'), true);
    }
    channels.closeAllFiles();
  });
  EXPECT_EQ(failure, "Disk full");
  // A second close after the failure must neither throw nor put the partial output in place of the
  // old file.
  channels.closeAllFiles();
  std::ifstream in(mountPoint / "AOS.DMP", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_EQ(namesIn(mountPoint), (std::vector<std::string>{"AOS.DMP", "FILLER"}));
}

} // namespace
} // namespace station
