// teb end to end: the real program in a temporary station directory.

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/station_directory.h"
#include "teb_bulletin.h"

namespace station::test {
namespace {

// The station directory becomes the program's working directory, so TEB.CFG and the bare name
// BULLETIN.TXT inside it are looked up there and not where the tests were started.
ProcessResult runTeb(const StationDirectory& station) {
  ProcessOptions options;
  options.directory = station.path();
  return runProcess(programPath("teb"), options);
}

// TEB.CFG with %D standing for the station directory.
constexpr std::string_view stationConfig = "%D ;the directory of IT.ORB\r\nBULLETIN.TXT ;this week's elements\r\n";

// Only the first %D is replaced. A config without one makes find return npos and replace throw
// std::out_of_range, so the callers pass a text that holds %D or, for a left-out TEB.CFG, do not
// call this at all.
std::string configFor(const StationDirectory& station, std::string_view config) {
  std::string text(config);
  text.replace(text.find("%D"), 2, station.path().string());
  return text;
}

std::string configText(const StationDirectory& station) {
  return configFor(station, stationConfig);
}

// The bulletin lists its sets in another order than the orbit file's records, with a satellite in
// between that no record carries, so a set has to find its record by catalogue number and not by
// position.
TEST(UpdaterProgram, WritesTheBulletinsElementsIntoTheRecordsThatCarryItsSatellites) {
  StationDirectory station;
  BulletinSet ao10; // 93135.5, 12345 and the other defaults
  BulletinSet uo11{.name = "UO-11",
                   .catalogNumber = "14781",
                   .epoch = "93136.00000000",
                   .inclination = "97.8420",
                   .rightAscension = "180.0000",
                   .eccentricity = "0.0012133",
                   .argumentOfPerigee = "173.4567",
                   .meanAnomaly = "186.6789",
                   .meanMotion = "14.68865210",
                   .decayRate = "1.87e-06",
                   .epochRevolution = "48002"};
  BulletinSet absent{.name = "RS-10/11", .catalogNumber = "18129", .epochRevolution = "777"};
  station.write("BULLETIN.TXT", bulletinText({ao10, absent, uo11}));
  station.write("TEB.CFG", configText(station));
  // Record 1 belongs to UO-11 and record 3 to AO-10. No set names records 2 and 4, so they must
  // come through byte for byte.
  const std::string before = orbitFileBytes({"14781", "20437", "14129", "20439"});
  station.write("IT.ORB", before);

  const ProcessResult result = runTeb(station);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output.find("TEB 1.16 - updating the tracking program's orbital elements"), 0u) << result.output;
  // The first newline is also the last character, which proves that no message followed the
  // banner.
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "one line and nothing else: " << result.output;

  const std::string after = station.read("IT.ORB");
  ASSERT_EQ(after.size(), before.size());
  expectOnlyElementFieldsChanged(before, after, {1, 3});

  const std::size_t ao = recordStartAt(3);
  // Epoch 93135.5 is day 135.5 of 1993. Day zero of 1993 is MJD 48987, and 48987 + 135.5 =
  // 49122.5.
  EXPECT_EQ(doubleAt(after, ao + 61), 49122.5);
  // Angles are stored in radians. The comparison is exact, so the divisor must be this same
  // rounded constant of degrees per radian; a more precise one would differ in the last digits.
  EXPECT_EQ(doubleAt(after, ao + 69), 82.5190 / 57.2957795132);
  EXPECT_EQ(doubleAt(after, ao + 77), 2.05873432);
  EXPECT_EQ(doubleAt(after, ao + 85), 26.8126 / 57.2957795132);
  EXPECT_EQ(doubleAt(after, ao + 93), 0.60198);
  EXPECT_EQ(doubleAt(after, ao + 101), 212.5340 / 57.2957795132);
  EXPECT_EQ(doubleAt(after, ao + 109), 220.4387 / 57.2957795132);
  EXPECT_EQ(singleAt(after, ao + 121), static_cast<float>(-6.3e-07));
  // 12345 is 0x3039, stored low byte first. The explicit length 4 keeps the zero bytes, at which a
  // plain string literal would end.
  EXPECT_EQ(after.substr(ao + 129, 4), std::string("\x39\x30\x00\x00", 4));

  const std::size_t uo = recordStartAt(1);
  EXPECT_EQ(doubleAt(after, uo + 61), 49123.0);
  // 180 degrees shows which constant was used: divided by 57.2957795132 it gives 3.1415926535833,
  // while an exact conversion would give pi, 3.1415926535898.
  char text[32];
  std::snprintf(text, sizeof text, "%.13f", doubleAt(after, uo + 109));
  EXPECT_STREQ(text, "3.1415926535833");
  EXPECT_EQ(doubleAt(after, uo + 77), 14.6886521);
  EXPECT_EQ(singleAt(after, uo + 121), static_cast<float>(1.87e-06));
  EXPECT_EQ(int32At(after, uo + 129), 48002);
}

struct FailureCase {
  std::string name;
  std::string config;   // TEB.CFG with %D for the station directory; "" leaves it out
  std::string bulletin; // "" leaves the bulletin out
  std::string message;
};

TEST(UpdaterProgram, EveryFailureStopsWithItsMessageAndLeavesTheOrbitFileUntouched) {
  const std::string config(stationConfig);
  const std::string oneSet = bulletinText({BulletinSet{}});
  // The cut falls just before the mean anomaly line, so the set begins properly and the text runs
  // out while its values are still being read.
  const std::string cutSet = oneSet.substr(0, oneSet.find("Mean anomaly"));
  const std::vector<FailureCase> cases{
      {"no TEB.CFG", "", oneSet, "File not found"},
      {"one item in TEB.CFG", "%D ;the directory of IT.ORB\r\n", oneSet, "Input past end of file"},
      {"an item without ;", "%D\r\nBULLETIN.TXT ;elements\r\n", oneSet, "Illegal function call"},
      {"one item, without ;: both are read before either is cut", "%D\r\n", oneSet, "Input past end of file"},
      {"no bulletin", config, "", "File not found"},
      {"a bulletin that ends inside a set", config, cutSet, "Input past end of file"},
      {"no orbit directory", "%D\\NOWHERE ;gone\r\nBULLETIN.TXT ;elements\r\n", oneSet, "Path not found"},
  };
  // Each case gets a fresh directory, so a file left out by one case cannot be supplied by the
  // case before it.
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.name);
    StationDirectory station;
    if (!failure.config.empty()) {
      station.write("TEB.CFG", configFor(station, failure.config));
    }
    if (!failure.bulletin.empty()) {
      station.write("BULLETIN.TXT", failure.bulletin);
    }
    // The one record carries the default set's catalogue number, so a run that went on past the
    // failure would have something to write, and the comparison below would show it.
    const std::string before = orbitFileBytes({"14129"});
    station.write("IT.ORB", before);

    const ProcessResult result = runTeb(station);
    // A failed run also exits with status 0, so the message is what tells it from a good one. The
    // address after it is left unchecked.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("\n" + failure.message + " in module TEB_MAIN at address "), std::string::npos)
        << result.output;
    EXPECT_EQ(station.read("IT.ORB"), before);
    // The program must report the missing orbit directory and not create it.
    EXPECT_FALSE(std::filesystem::exists(station.path() / "NOWHERE"));
  }
}

// A write-protected orbit file is read all the same; the run stops only at a write. Root may write anywhere, so
// as root the program runs as the unprivileged user.
TEST(UpdaterProgram, AWriteProtectedOrbitFileStopsTheRunOnlyAtAWrite) {
  // The two runs differ only in the catalogue text of the single record: 14129 matches the default
  // set and leads to a write, 99999 does not.
  for (const bool matching : {false, true}) {
    SCOPED_TRACE(matching ? "a matching record" : "no matching record");
    StationDirectory station;
    // When the tests run as root, teb runs as another user, who needs to enter this directory and,
    // with the modes set below, to read the files in it.
    ASSERT_EQ(::chmod(station.path().c_str(), 0755), 0);
    station.write("TEB.CFG", configText(station));
    station.write("BULLETIN.TXT", bulletinText({BulletinSet{}}));
    const std::string before = orbitFileBytes({matching ? "14129" : "99999"});
    station.write("IT.ORB", before);
    ASSERT_EQ(::chmod(station.file("IT.ORB").c_str(), 0444), 0);
    for (const char* name : {"TEB.CFG", "BULLETIN.TXT"}) {
      ASSERT_EQ(::chmod(station.file(name).c_str(), 0644), 0);
    }

    ProcessOptions options;
    options.directory = station.path();
    std::filesystem::path program = programPath("teb");
    // Permission bits do not hold root back, so the write would succeed and the test would prove
    // nothing. setpriv takes the program's path as its last argument and runs it with user and
    // group 65534 and no supplementary groups.
    if (::geteuid() == 0) {
      options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
      program = "/usr/bin/setpriv";
    }
    const ProcessResult result = runProcess(program, options);
    EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
    const bool stopped = result.output.find("\nPermission denied in module TEB_MAIN") != std::string::npos;
    // The message must appear exactly when a record matches; without a match the run has to end
    // quietly on the read-only file.
    EXPECT_EQ(stopped, matching) << result.output << result.errorOutput;
    EXPECT_EQ(station.read("IT.ORB"), before);
  }
}

// The disk is made full for teb by a file size limit just past the first record, with the signal of an
// oversized file ignored as the shell passes it on: writing into the partial second record fails.
TEST(UpdaterProgram, AFullDiskStopsTheRunAtTheFirstWriteThatFails) {
  StationDirectory station;
  station.write("TEB.CFG", configText(station));
  station.write("BULLETIN.TXT", bulletinText({BulletinSet{}}));
  std::string before = orbitFileBytes({"14129", "14129"});
  // Record 2 starts at 322 + 159 = 481, so the file is cut to 521 bytes. The 40 bytes left of the
  // record still hold its catalogue text at offsets 21 to 26, so it matches and gets written.
  before.resize(recordStartAt(2) + 40);
  station.write("IT.ORB", before);

  ProcessOptions options;
  options.directory = station.path();
  // The argument after the script becomes $0, so the path needs no quoting inside the script. With
  // the signal ignored, a write past 600 bytes returns an error and does not kill the process. In
  // record 2 the seven doubles end at 481 + 117 = 598 and still fit, but the decay rate at 602
  // does not.
  options.arguments = {"-c", "trap '' XFSZ; exec prlimit --fsize=600 -- \"$0\"", programPath("teb").string()};
  const ProcessResult result = runProcess("/bin/sh", options);
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_NE(result.output.find("\nDisk full in module TEB_MAIN at address "), std::string::npos) << result.output;

  const std::string after = station.read("IT.ORB");
  EXPECT_LE(after.size(), 600u);
  // How much of record 2 reached the file is left open; only bytes outside the element fields are
  // held to their old values.
  expectOnlyElementFieldsChanged(before, after, {1, 2});
  // The first and last fields of record 1 show that it was written in full before the failure.
  EXPECT_EQ(doubleAt(after, recordStartAt(1) + 61), 49122.5);
  EXPECT_EQ(int32At(after, recordStartAt(1) + 129), 12345);
}

} // namespace
} // namespace station::test
