#pragma once
// What the tracker's end-to-end tests share: Hamlib's daemons with their dummy models on free ports of
// 127.0.0.1, the real track under libfaketime, what the daemons were told (from their own logs), the trace,
// and skyfield's look angles for the same instants.

#include "support/background.h"
#include "support/station_directory.h"

#include <arpa/inet.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace tracker::test {

using station::test::accepts;
using station::test::fakeTimeLibrary;
using station::test::fileText;
using station::test::freePort;
using station::test::pollUntil;
using station::test::spawnLogged;

// rotctld or rigctld with the dummy model 1 on a free port, telling its log everything it is asked. Its clock
// runs as fast as the tracker's: the dummies pause a little at each command, as a real rig on a serial line
// does, and that pause must shrink with the tracker's cycle.
class Daemon {
public:
  Daemon(const std::string& program, const std::filesystem::path& directory, int speed,
         std::vector<std::string> extra = {})
      : port_(freePort()), log_(directory / (program + "-" + std::to_string(port_) + ".log")) {
    std::vector<std::string> arguments{"/usr/bin/" + program, "-m",    "1", "-T", "127.0.0.1", "-t",
                                       std::to_string(port_), "-vvvvv"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    pid_ = spawnLogged(arguments, directory, log_, log_, {fakeTimeLibrary, "FAKETIME=+0 x" + std::to_string(speed)});
    EXPECT_TRUE(pollUntil([&] { return accepts(port_); }, std::chrono::seconds(10))) << program << " did not start";
  }
  ~Daemon() { stop(); }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return fileText(log_); }
  // Ends it at once, as a daemon that dies does.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  int port_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

struct Told {
  double azimuth = 0.0, elevation = 0.0;
};

// Every position rotctld was told, in order.
inline std::vector<Told> positionsTold(const std::string& log) {
  std::vector<Told> told;
  static const std::regex line(R"(rot_set_position called az=(-?[\d.]+) el=(-?[\d.]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    told.push_back(Told{std::stod((*it)[1]), std::stod((*it)[2])});
  return told;
}

// Every frequency rigctld was told with one command ("F" the frequency, "I" the split transmit frequency).
inline std::vector<double> frequenciesTold(const std::string& log, char command) {
  std::vector<double> told;
  const std::regex line(std::string(R"(rigctl\(d\): )") + command + R"( '[^']*' '([\d.]+)')");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    told.push_back(std::stod((*it)[1]));
  return told;
}

// The real track under libfaketime, its clock starting at `start` (UTC) and running `speed` times as fast. The
// library is preloaded into track itself (not through the faketime command, which would stand between the test
// and track's signals).
class TrackRun {
public:
  TrackRun(const station::test::StationDirectory& station, const std::string& start, int speed,
           std::vector<std::string> arguments, std::vector<std::string> environment = {})
      : station_(station) {
    std::vector<std::string> all{std::string(STATION_BIN_DIR) + "/track"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    environment.push_back(fakeTimeLibrary);
    environment.push_back("FAKETIME=@" + start + " x" + std::to_string(speed));
    pid_ = spawnLogged(all, station.path(), station.file("track.out"), station.file("track.err"), environment);
    EXPECT_GT(pid_, 0);
  }
  ~TrackRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  TrackRun(const TrackRun&) = delete;
  TrackRun& operator=(const TrackRun&) = delete;

  // Waits for the end; the exit status, or -1 when it had to be killed at the deadline.
  int wait(std::chrono::milliseconds deadline) {
    int status = 0;
    const bool ended = pollUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline);
    if (!ended)
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void signal(int number) { ::kill(pid_, number); }
  std::string errors() const { return station_.read("track.err"); }
  std::string output() const { return station_.read("track.out"); }

private:
  const station::test::StationDirectory& station_;
  pid_t pid_ = -1;
};

// One row of the trace.
struct TraceRow {
  double t = 0.0; // seconds since 1970
  double azimuth = 0.0, elevation = 0.0, rangeKm = 0.0, rangeRate = 0.0;
  double downlink = 0.0, uplink = 0.0;
  double rotatorAzimuth = 0.0, rotatorElevation = 0.0;
  bool positionSent = false, frequencySent = false;
};

inline std::vector<TraceRow> readTrace(const std::filesystem::path& file) {
  std::vector<TraceRow> rows;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line); // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string v; std::getline(fields, v, ',');)
      f.push_back(v);
    if (f.size() < 11)
      continue;
    std::tm tm{};
    int milliseconds = 0;
    std::sscanf(f[0].c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                &tm.tm_sec, &milliseconds);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    auto number = [](const std::string& s) { return s.empty() ? 0.0 : std::stod(s); };
    rows.push_back(TraceRow{static_cast<double>(timegm(&tm)) + milliseconds / 1000.0, number(f[1]), number(f[2]),
                            number(f[3]), number(f[4]), number(f[5]), number(f[6]), number(f[7]), number(f[8]),
                            f[9] == "1", f[10] == "1"});
  }
  return rows;
}

struct OracleLook {
  double azimuth = 0.0, elevation = 0.0, rangeKm = 0.0, rangeRate = 0.0;
};

// skyfield's view of the satellite from the site at each instant (Debian's python3, not the one on PATH).
inline std::vector<OracleLook> oracleLooks(const std::filesystem::path& tle, double lat, double lon, double height,
                                           const std::vector<double>& instants,
                                           const station::test::StationDirectory& scratch) {
  std::string times;
  for (double t : instants)
    times += std::to_string(t) + "\n";
  scratch.write("oracle.in", times);
  std::ostringstream command;
  command << "/usr/bin/python3 " << TRACKER_TEST_DIR << "/track_look_angles.py " << tle << " " << lat << " " << lon
          << " " << height << " < " << scratch.file("oracle.in") << " > " << scratch.file("oracle.out");
  EXPECT_EQ(std::system(command.str().c_str()), 0);
  std::vector<OracleLook> looks;
  std::ifstream in(scratch.file("oracle.out"));
  for (OracleLook l; in >> l.azimuth >> l.elevation >> l.rangeKm >> l.rangeRate;)
    looks.push_back(l);
  return looks;
}

// The angle between two azimuths, degrees in [0, 180].
inline double azimuthDifference(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

} // namespace tracker::test
