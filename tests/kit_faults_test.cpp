// The four programs under faults of the machine: a full disk, a read-only station directory, a missing
// directory in a configured path, a serial device that goes away and a TNC that floods the port. Each run must
// end by the error stop with the right message, keep what was written before, and leave every file that output
// mode replaces whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/pty_tnc.h"
#include "support/station_directory.h"

namespace station {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::StationDirectory;

// A tmpfs mounted over a station directory, so that the disk can be filled or made read-only for real.
// Mounting needs root; elsewhere the object stays unmounted and the test skips.
class SmallDisk {
public:
  explicit SmallDisk(const std::filesystem::path& directory) : directory_(directory) {
    mounted_ = geteuid() == 0 && ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(directory_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }

  // Takes every free page with a filler file, in whole pages, so not one byte more fits.
  void fill() const {
    const int fd = ::open((directory_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::array<char, 4096> page{};
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC);
  }
  void makeReadOnly() const {
    ASSERT_EQ(::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
        << std::strerror(errno);
  }

private:
  std::filesystem::path directory_;
  bool mounted_ = false;
};

// Every file of a directory with its content.
std::map<std::string, std::string> filesOf(const StationDirectory& station) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(station.path())) {
    if (entry.is_regular_file()) {
      const std::string name = entry.path().filename().string();
      files[name] = station.read(name);
    }
  }
  return files;
}

std::string errorStop(std::string_view message, std::string_view module) {
  return std::string(message) + " in module " + std::string(module) + " at address ";
}

// The station files of one run of a program, what it is given and the failure it must stop with.
struct ProgramRun {
  std::string program;
  std::string module;
  std::map<std::string, std::string> files;
  std::string input;        // keys on standard input
  bool needsTnc = false;    // COM1 is a pseudo-terminal with nobody answering
  std::string fakeStart;    // the clock at start
  std::string replacedFile; // written through output mode: on failure the old one stays whole
};

constexpr std::string_view listing = "ITPASS  Satellite pass predictions\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                     "------  ------      ------------------  ------------------  ----- ---\r\n"
                                     "UO-11   98712       20 Dec 26 10:15:30  20 Dec 26 10:29:10    45  087\r\n"
                                     "AO-16   45210       20 Dec 26 11:40:00  20 Dec 26 11:52:30    23  112\r\n";

constexpr std::string_view oldPassFile = "SAT1,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 0 \r\n"
                                         "SAT2,219843600,  750,20 DEC 26 11:40:00   20 DEC 26 11:52:30    23, 0 \r\n";

// ZAV.CFG with the directory of TRACK.BAT and the launch lead; no update is ever due.
std::string zavConfig(std::string_view trackDirectory, int launchLead) {
  return std::string(trackDirectory) + " ; directory of TRACK.BAT\r\n" + std::to_string(launchLead) +
         "\r\n30\r\n0\r\n0\r\n15\r\n1\r\n14\r\n11\r\n12\r\n";
}

constexpr std::string_view nuxConfig = "COM1:9600,N,8,1 ; port\r\nI ; init\r\nMH ; poll\r\n";

ProgramRun programRun(std::string program, std::string module, std::map<std::string, std::string> files) {
  ProgramRun run;
  run.program = std::move(program);
  run.module = std::move(module);
  run.files = std::move(files);
  run.fakeStart = "2026-12-20 09:00:00";
  return run;
}

// drim turning the listing into AOS.DMP.
ProgramRun drimRun() {
  ProgramRun run = programRun("drim", "DRIMCONV",
                              {{"DRIM.CFG", "UO-11 ;\r\n5 ;\r\n"},
                               {"SCHEDULE.DMP", std::string(listing)},
                               {"AOS.DMP", std::string(oldPassFile)}});
  run.replacedFile = "AOS.DMP";
  return run;
}

// zav's editor: Esc, E, pass A, Normal rewrites AOS.DMP long before the first launch.
ProgramRun zavEditorRun() {
  ProgramRun run =
      programRun("zav", "ZAV_1_16", {{"ZAV.CFG", zavConfig(".", 60)}, {"AOS.DMP", std::string(oldPassFile)}});
  run.input = "\x1b"
              "EAN";
  run.replacedFile = "AOS.DMP";
  return run;
}

// zav launching its first pass at once: a launch lead of a whole day.
ProgramRun zavLaunchRun(std::string_view trackDirectory = ".") {
  ProgramRun run = programRun("zav", "ZAV_1_16",
                              {{"ZAV.CFG", zavConfig(trackDirectory, 86400)},
                               {"AOS.DMP", std::string(oldPassFile)},
                               {"TRACK.BAT", "CALL OLD.BAT\r\n"}});
  run.replacedFile = "TRACK.BAT";
  return run;
}

// nux with no poll at all: straight to ABORT.NUX, then the log line.
ProgramRun nuxMarkerRun() {
  ProgramRun run = programRun("nux", "NUXGUARD",
                              {{"NUX.CFG", std::string(nuxConfig) + "0\r\n0\r\nSAT1-11 ;\r\n"},
                               {"ABORT.NUX", "12-19-2026 - 10:00:00\r\nold text\r\n"},
                               {"LOG.NUX", "old line\r\n"}});
  run.needsTnc = true;
  run.replacedFile = "ABORT.NUX";
  return run;
}

// nux aborted by its operator in the first poll: no marker, only the log line.
ProgramRun nuxAbortedRun(std::string oldLog) {
  ProgramRun run =
      programRun("nux", "NUXGUARD",
                 {{"NUX.CFG", std::string(nuxConfig) + "5\r\n0\r\nSAT1-11 ;\r\n"}, {"LOG.NUX", std::move(oldLog)}});
  run.input = "A";
  run.needsTnc = true;
  return run;
}

// nux polling a TNC for a long while; the test plays the TNC's side of the line.
ProgramRun nuxPollingRun() {
  ProgramRun run =
      programRun("nux", "NUXGUARD",
                 {{"NUX.CFG", std::string(nuxConfig) + "100\r\n0.1\r\nSAT1-11 ;\r\n"}, {"LOG.NUX", "old line\r\n"}});
  return run;
}

// One bulletin set for catalogue number `catalogue` with the epoch 93135.5, Modified Julian Date 49122.5.
std::string bulletinSet(std::string_view catalogue) {
  return "Satellite: SAT\r\nCatalog number: " + std::string(catalogue) +
         "\r\nEpoch time:      93135.50000000\r\nElement set:     1\r\n"
         "Inclination:       97.4512 deg\r\nRA of node:       212.0431 deg\r\nEccentricity:    0.0012345\r\n"
         "Arg of perigee:   123.4567 deg\r\nMean anomaly:     236.6789 deg\r\nMean motion:   15.12345678 rev/day\r\n"
         "Decay rate:       1.23e-05 rev/day^2\r\nEpoch rev:      12345\r\n";
}

constexpr std::size_t orbitHeader = 322;
constexpr std::size_t orbitRecord = 159;
constexpr std::size_t recordStart(int record) {
  return orbitHeader + orbitRecord * static_cast<std::size_t>(record - 1);
}

// The bytes of a record that teb writes: seven doubles, the decay rate and the epoch revolution.
bool isElementByte(std::size_t offset) {
  return (offset >= 61 && offset < 117) || (offset >= 121 && offset < 125) || (offset >= 129 && offset < 133);
}

// An orbit file of exactly one page: records 1 to 23 whole and record 24 held up to its element fields, so
// that its decay rate is the first write past the end of the page.
std::string pageOrbitFile() {
  std::string bytes(4096, 'x');
  for (int record = 1; record <= 24; ++record) {
    bytes.replace(recordStart(record) + 21, 6, record == 1 ? " 90001" : (record == 24 ? " 90024" : "     7"));
  }
  return bytes;
}

// teb updating records 1 and 24 of IT.ORB in the station directory.
ProgramRun tebRun(const std::string& orbitDirectory = ".") {
  return programRun("teb", "TEB_MAIN",
                    {{"TEB.CFG", orbitDirectory + " ; orbit file\r\nKEPS.TXT ; bulletin\r\n"},
                     {"KEPS.TXT", bulletinSet("90001") + bulletinSet("90024")},
                     {"IT.ORB", pageOrbitFile()}});
}

ProcessOptions optionsFor(const StationDirectory& station, const ProgramRun& run, const test::PtyTnc* tnc) {
  ProcessOptions options;
  options.directory = station.path();
  options.input = run.input;
  if (!run.fakeStart.empty()) {
    options.fakeStart = run.fakeStart;
  }
  options.environment.emplace_back("SPEAKER", "none");
  options.environment.emplace_back("COMSPEC", std::nullopt);
  if (tnc != nullptr) {
    options.environment.emplace_back("COM1", tnc->slavePath());
  }
  return options;
}

void put(const StationDirectory& station, const ProgramRun& run) {
  for (const auto& [name, bytes] : run.files) {
    station.write(name, bytes);
  }
}

ProcessResult runIn(const StationDirectory& station, const ProgramRun& run) {
  std::optional<test::PtyTnc> tnc;
  if (run.needsTnc) {
    tnc.emplace();
  }
  return test::runProcess(test::programPath(run.program), optionsFor(station, run, tnc ? &*tnc : nullptr));
}

void expectErrorStop(const ProcessResult& result, std::string_view message, std::string_view module) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find(errorStop(message, module)), std::string::npos) << result.output;
}

// The run stops by the error stop with `message`; every file is as before but those named in `changed`, and
// no file is left behind.
void expectStopKeepingFiles(const StationDirectory& station, const ProgramRun& run, std::string_view message,
                            const std::set<std::string>& changed = {}) {
  const std::map<std::string, std::string> before = filesOf(station);
  expectErrorStop(runIn(station, run), message, run.module);
  const std::map<std::string, std::string> after = filesOf(station);
  for (const auto& [name, bytes] : before) {
    if (changed.count(name) == 0) {
      EXPECT_EQ(after.count(name) == 1 ? after.at(name) : "<gone>", bytes) << name;
    }
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_EQ(before.count(name), 1u) << "left behind: " << name;
  }
}

bool canMount() {
  return geteuid() == 0;
}

// Output mode on a full disk: the side file cannot take the data; the old file stays whole, no side file stays.
TEST(StationFaults, AFullDiskLeavesEveryReplacedFileWhole) {
  if (!canMount()) {
    GTEST_SKIP() << "a full disk needs root to mount a tmpfs";
  }
  for (const ProgramRun& run : {drimRun(), zavEditorRun(), zavLaunchRun(), nuxMarkerRun()}) {
    SCOPED_TRACE(run.program + " writing " + run.replacedFile);
    StationDirectory station;
    SmallDisk disk(station.path());
    ASSERT_TRUE(disk.mounted());
    put(station, run);
    disk.fill();
    expectStopKeepingFiles(station, run, "Disk full");
  }
}

// Append mode and byte access write in place: what fitted stays written, the old content stays as it was.
TEST(StationFaults, AFullDiskKeepsWhatWasWrittenInPlace) {
  if (!canMount()) {
    GTEST_SKIP() << "a full disk needs root to mount a tmpfs";
  }
  {
    SCOPED_TRACE("nux appending to LOG.NUX");
    StationDirectory station;
    SmallDisk disk(station.path());
    ASSERT_TRUE(disk.mounted());
    // A log of exactly one page, so that the new line needs a page the disk no longer has.
    std::string oldLog;
    while (oldLog.size() < 4096) {
      oldLog += "AO16     12-19-2026  03:12:45 - 03:14:02 : Retries =  2 : OK\r\n";
    }
    oldLog.resize(4094);
    oldLog += "\r\n";
    const ProgramRun run = nuxAbortedRun(oldLog);
    put(station, run);
    disk.fill();
    expectStopKeepingFiles(station, run, "Disk full", {"LOG.NUX"});
    EXPECT_TRUE(station.read("LOG.NUX").starts_with(oldLog));
  }
  {
    SCOPED_TRACE("teb writing IT.ORB");
    StationDirectory station;
    SmallDisk disk(station.path());
    ASSERT_TRUE(disk.mounted());
    const ProgramRun run = tebRun();
    put(station, run);
    disk.fill();
    expectStopKeepingFiles(station, run, "Disk full", {"IT.ORB"});
    // Record 1 and the element fields of record 24 were written before the decay rate of record 24 found no
    // room; every other byte is as it was.
    const std::string before = pageOrbitFile();
    const std::string after = station.read("IT.ORB");
    ASSERT_GE(after.size(), before.size());
    const auto epoch = std::bit_cast<std::array<char, 8>>(49122.5);
    for (const int record : {1, 24}) {
      EXPECT_EQ(after.substr(recordStart(record) + 61, 8), std::string(epoch.begin(), epoch.end())) << record;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
      const bool written = i >= recordStart(24) + 61 || (i >= recordStart(1) && isElementByte(i - recordStart(1)));
      if (!written) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i;
      }
    }
  }
}

// A station directory the programs may not write to: "Permission denied", and nothing changes.
TEST(StationFaults, AReadOnlyStationDirectoryChangesNothing) {
  for (const ProgramRun& run : {drimRun(), zavEditorRun(), zavLaunchRun(), nuxMarkerRun(), tebRun()}) {
    SCOPED_TRACE(run.program);
    StationDirectory station;
    SmallDisk disk(station.path());
    put(station, run);
    if (disk.mounted()) {
      disk.makeReadOnly();
    } else {
      // Without root the directory and its files lose their write permission instead.
      for (const auto& [name, bytes] : run.files) {
        std::filesystem::permissions(station.file(name), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
      }
      std::filesystem::permissions(station.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    }
    expectStopKeepingFiles(station, run, "Permission denied");
    if (!disk.mounted()) {
      std::filesystem::permissions(station.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }
}

// Every path a setting names, with a directory that is not there; the serial device's path too.
TEST(StationFaults, AMissingDirectoryInAConfiguredPathIsPathNotFound) {
  struct Case {
    std::string what;
    std::function<ProgramRun(const StationDirectory&)> run;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"TRACK.BAT of zav",
       [](const StationDirectory& station) { return zavLaunchRun((station.path() / "MISSING").string()); },
       "Path not found"},
      {"IT.ORB of teb", [](const StationDirectory& station) { return tebRun((station.path() / "MISSING").string()); },
       "Path not found"},
      {"bulletin of teb",
       [](const StationDirectory&) {
         ProgramRun run = tebRun();
         run.files["TEB.CFG"] = ". ; orbit file\r\nMISSING\\KEPS.TXT ; bulletin\r\n";
         return run;
       },
       "Path not found"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    StationDirectory station;
    const ProgramRun run = one.run(station);
    put(station, run);
    expectStopKeepingFiles(station, run, one.message);
  }
  {
    SCOPED_TRACE("serial device of nux");
    StationDirectory station;
    ProgramRun run = nuxMarkerRun();
    run.needsTnc = false;
    put(station, run);
    const std::map<std::string, std::string> before = filesOf(station);
    ProcessOptions options = optionsFor(station, run, nullptr);
    options.environment.emplace_back("COM1", (station.path() / "MISSING" / "ttyS0").string());
    expectErrorStop(test::runProcess(test::programPath("nux"), options), "Device unavailable", "NUXGUARD");
    EXPECT_EQ(filesOf(station), before);
  }
}

// The line goes while nux polls: the next poll fails, nux ends by the error stop instead of waiting for ever.
TEST(StationFaults, ASerialDeviceThatGoesAwayEndsTheGuard) {
  StationDirectory station;
  const ProgramRun run = nuxPollingRun();
  put(station, run);
  auto tnc = std::make_unique<test::PtyTnc>();
  const ProcessOptions options = optionsFor(station, run, tnc.get());
  std::future<ProcessResult> guard =
      std::async(std::launch::async, [&] { return test::runProcess(test::programPath("nux"), options); });
  EXPECT_TRUE(tnc->waitFor("MH\r", 2));
  tnc.reset(); // the master and the test's slave are closed: the device has gone
  const ProcessResult result = guard.get();
  expectErrorStop(result, "Device I/O error", run.module);
  EXPECT_EQ(station.read("LOG.NUX"), "old line\r\n");
  EXPECT_FALSE(station.exists("ABORT.NUX"));
}

// A TNC that sends far more than the receive buffer holds between two polls: "Communication-buffer overflow".
TEST(StationFaults, ATncThatFloodsThePortOverflowsTheReceiveBuffer) {
  StationDirectory station;
  const ProgramRun run = nuxPollingRun();
  put(station, run);
  test::PtyTnc tnc;
  const ProcessOptions options = optionsFor(station, run, &tnc);
  std::future<ProcessResult> guard =
      std::async(std::launch::async, [&] { return test::runProcess(test::programPath("nux"), options); });
  EXPECT_TRUE(tnc.waitFor("MH\r"));
  tnc.send(std::string(3000, 'Z'));
  const ProcessResult result = guard.get();
  expectErrorStop(result, "Communication-buffer overflow", run.module);
  EXPECT_EQ(station.read("LOG.NUX"), "old line\r\n");
  EXPECT_FALSE(station.exists("ABORT.NUX"));
}

} // namespace
} // namespace station
