// The real track against Hamlib's own daemons (rotctld and rigctld with their dummy models, reached through
// Hamlib's network models 2), its clock set and sped up by libfaketime, and every position and frequency checked
// against skyfield's view of the same satellite.

#include "track_station.h"

#include <cmath>
#include <string>

namespace {

using station::test::StationDirectory;
using namespace tracker::test;
using namespace std::chrono_literals;

// An ISS-like set with its epoch at 2026-12-21 03:00 UTC; its pass over 69.27 E around 05:00 is overhead near
// 49 N, passes north of sites further south and south of those further north.
constexpr const char* elements = "ISS (ZARYA)\n"
                                 "1 25544U 98067A   26355.12500000  .00012000  00000-0  21000-3 0  9998\n"
                                 "2 25544  51.6390 120.4000 0005200  60.0000 300.1000 15.50100000 99998\n";
constexpr double longitude = 69.27, height = 100.0;
constexpr double downlinkHz = 437.8e6, uplinkHz = 145.99e6, c = 299792.458;
// Fake seconds run this many times faster: a pass of eleven minutes takes about half a minute.
constexpr int speed = 20;

std::string settings(double latitude, const Daemon* rotator, const std::string& rigAddress,
                     const std::string& extra = "") {
  std::string text = "site = " + std::to_string(latitude) + " 69.27 100\nelements = iss.tle\nsatellite = 25544 ISS\n";
  if (rotator != nullptr)
    text += "rotator = 2 " + rotator->address() + "\n";
  if (!rigAddress.empty())
    text += "rig = 2 " + rigAddress + "\ndownlink ISS = 437.800 FM\nuplink ISS = 145.990 FM\n";
  return text + extra;
}

std::vector<OracleLook> oracleFor(const StationDirectory& station, double latitude, const std::vector<TraceRow>& rows) {
  std::vector<double> instants;
  for (const TraceRow& r : rows)
    instants.push_back(r.t);
  std::vector<OracleLook> looks = oracleLooks(station.file("iss.tle"), latitude, longitude, height, instants, station);
  EXPECT_EQ(looks.size(), rows.size());
  return looks;
}

// The rotator's position for the satellite's direction, back in azimuth [0, 360) and elevation: what the
// antenna points at, whichever turn or flip the rotator took.
OracleLook pointedAt(double rotatorAzimuth, double rotatorElevation) {
  if (rotatorElevation > 90.0)
    return OracleLook{std::fmod(rotatorAzimuth + 180.0 + 720.0, 360.0), 180.0 - rotatorElevation, 0, 0};
  return OracleLook{std::fmod(rotatorAzimuth + 720.0, 360.0), rotatorElevation, 0, 0};
}

TEST(TrackerPass, HighPassPrePositionPositionsThresholdDopplerAndPark) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  Daemon rig("rigctld", station.path(), speed);
  const double latitude = 50.0; // the satellite passes south of the site, 80 degrees high
  station.write("STATION.CFG", settings(latitude, &rotator, rig.address(), "park = 90 10\n"));
  TrackRun track(station, "2026-12-21 04:53:20", speed, {"--trace", "trace.csv", "ISS"});
  ASSERT_EQ(track.wait(90s), 0) << track.errors();
  EXPECT_EQ(track.errors(), "");
  EXPECT_EQ(track.output(), "");

  const std::vector<TraceRow> rows = readTrace(station.file("trace.csv"));
  // From the pre-position time to LOS (a cycle may be left out when the machine is busy).
  ASSERT_GT(rows.size(), 300u);
  EXPECT_GT(rows.back().t, 1797829520.0) << "the trace ends before LOS (05:05:27)";
  const std::vector<OracleLook> oracle = oracleFor(station, latitude, rows);
  ASSERT_EQ(oracle.size(), rows.size());
  const std::vector<Told> told = positionsTold(rotator.log());
  ASSERT_GE(told.size(), 20u);

  // Before AOS: one position, the AOS azimuth at the horizon, sent about a minute ahead.
  ASSERT_LT(rows.front().elevation, -2.0);
  EXPECT_TRUE(rows.front().positionSent);
  EXPECT_NEAR(told.front().elevation, 0.0, 1e-9);
  std::size_t firstUp = 0;
  while (firstUp < rows.size() && oracle[firstUp].elevation < 0.0)
    ++firstUp;
  ASSERT_LT(firstUp, rows.size());
  EXPECT_NEAR(told.front().azimuth, oracle[firstUp].azimuth, 0.5);
  EXPECT_GE(rows[firstUp].t - rows.front().t, 55.0);
  for (std::size_t i = 1; i < firstUp; ++i)
    EXPECT_FALSE(rows[i].positionSent) << "a position before AOS, row " << i;

  // Every cycle's direction is skyfield's, within 0.1 degree; the rotator's position points there.
  std::vector<TraceRow> sent;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_LT(azimuthDifference(rows[i].azimuth, oracle[i].azimuth), 0.1) << "row " << i;
    EXPECT_NEAR(rows[i].elevation, oracle[i].elevation, 0.1) << "row " << i;
    if (i >= firstUp) {
      const OracleLook pointed = pointedAt(rows[i].rotatorAzimuth, rows[i].rotatorElevation);
      EXPECT_LT(azimuthDifference(pointed.azimuth, oracle[i].azimuth), 0.1) << "row " << i;
      EXPECT_NEAR(pointed.elevation, std::max(oracle[i].elevation, 0.0), 0.1) << "row " << i;
    }
    if (rows[i].positionSent)
      sent.push_back(rows[i]);
  }
  // What rotctld was told is what the trace says was sent, then the park position.
  ASSERT_EQ(told.size(), sent.size() + 1);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_NEAR(told[i].azimuth, sent[i].rotatorAzimuth, 0.006) << "position " << i;
    EXPECT_NEAR(told[i].elevation, sent[i].rotatorElevation, 0.006) << "position " << i;
  }
  EXPECT_NEAR(told.back().azimuth, 90.0, 1e-9);
  EXPECT_NEAR(told.back().elevation, 10.0, 1e-9);

  // The threshold: a new position only once the antenna is more than 2 degrees off on an axis.
  const TraceRow* last = nullptr;
  for (const TraceRow& r : rows) {
    if (last != nullptr) {
      const double off = std::max(std::abs(r.rotatorAzimuth - last->rotatorAzimuth),
                                  std::abs(r.rotatorElevation - last->rotatorElevation));
      // (The trace holds four decimals.)
      if (r.positionSent) {
        EXPECT_GT(off, 2.0 - 1e-3);
      } else {
        EXPECT_LE(off, 2.0 + 1e-3);
      }
    }
    if (r.positionSent)
      last = &r;
  }

  // Doppler: the frequencies of each cycle against skyfield's range rate, within 1 Hz.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i].downlink, downlinkHz * (1.0 - oracle[i].rangeRate / c), 1.0) << "row " << i;
    EXPECT_NEAR(rows[i].uplink, uplinkHz * (1.0 + oracle[i].rangeRate / c), 1.0) << "row " << i;
  }
  // rigctld was told the downlink (F) and the split uplink (I) of the cycles that sent, and holds the last.
  const std::vector<double> downlinks = frequenciesTold(rig.log(), 'F');
  const std::vector<double> uplinks = frequenciesTold(rig.log(), 'I');
  ASSERT_GT(downlinks.size(), 50u);
  std::vector<double> sentDownlinks;
  for (const TraceRow& r : rows) {
    if (r.frequencySent && (sentDownlinks.empty() || std::abs(r.downlink - sentDownlinks.back()) > 10.0))
      sentDownlinks.push_back(r.downlink);
  }
  EXPECT_EQ(downlinks, sentDownlinks);
  EXPECT_GT(uplinks.size(), 20u);
  for (std::size_t i = 1; i < downlinks.size(); ++i)
    EXPECT_GT(std::abs(downlinks[i] - downlinks[i - 1]), 10.0);

  // One line in the log, counting what was sent.
  const std::string log = station.read("TRACK.LOG");
  EXPECT_NE(log.find("ISS AOS 2026-12-21 04:54:"), std::string::npos) << log;
  EXPECT_NE(log.find("positions " + std::to_string(told.size()) + " frequencies " +
                     std::to_string(downlinks.size() + uplinks.size()) + " faults 0"),
            std::string::npos)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// The largest step between consecutive positions told, degrees of azimuth.
double largestAzimuthStep(const std::vector<Told>& told) {
  double largest = 0.0;
  for (std::size_t i = 1; i < told.size(); ++i)
    largest = std::max(largest, std::abs(told[i].azimuth - told[i - 1].azimuth));
  return largest;
}

TEST(TrackerPass, PassAcrossNorthNeverSwingsRound) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed, {"-C", "min_az=0,max_az=360"});
  // The satellite passes north of the site, 53 degrees high: 295, 20, 103. On 0..360 without flip the part after
  // north is the longer: the antenna waits at the stop 0 while the satellite comes round from 295, then follows.
  const double latitude = 46.5;
  station.write("STATION.CFG", settings(latitude, &rotator, ""));
  TrackRun dry(station, "2026-12-21 04:53:40", speed, {"--dry-run", "ISS"});
  ASSERT_EQ(dry.wait(20s), 0) << dry.errors();
  EXPECT_NE(dry.output().find("limits 0..360 azimuth"), std::string::npos) << dry.output();
  EXPECT_NE(dry.output().find(" at the end stop, azimuth 0.0 (the pass beyond the rotator's limits)"),
            std::string::npos)
      << dry.output();
  EXPECT_TRUE(positionsTold(rotator.log()).empty()) << "a dry run moved the rotator";

  TrackRun track(station, "2026-12-21 04:53:40", speed, {"--trace", "trace.csv", "ISS"});
  ASSERT_EQ(track.wait(90s), 0) << track.errors();
  EXPECT_EQ(track.errors(), "");
  const std::vector<Told> told = positionsTold(rotator.log());
  ASSERT_GE(told.size(), 20u);
  const std::vector<TraceRow> rows = readTrace(station.file("trace.csv"));
  const std::vector<OracleLook> oracle = oracleFor(station, latitude, rows);
  ASSERT_EQ(oracle.size(), rows.size());
  // No command turns the antenna further than the threshold and the satellite's own motion of a cycle, but the
  // first, to the waiting end stop.
  double motion = 0.0;
  for (std::size_t i = 1; i < oracle.size(); ++i)
    motion = std::max({motion, azimuthDifference(oracle[i].azimuth, oracle[i - 1].azimuth),
                       std::abs(oracle[i].elevation - oracle[i - 1].elevation)});
  EXPECT_NEAR(told.front().azimuth, 0.0, 1e-9);
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_GE(told[i].azimuth, 0.0);
    EXPECT_LE(told[i].azimuth, 360.0);
    if (i > 0) {
      EXPECT_LE(std::max(std::abs(told[i].azimuth - told[i - 1].azimuth),
                         std::abs(told[i].elevation - told[i - 1].elevation)),
                2.0 + motion + 0.01)
          << "position " << i;
    }
  }
  // While the satellite is west of north the antenna stands at 0, as near it as it can; then it follows.
  int waiting = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (oracle[i].elevation < 0.0)
      continue;
    if (oracle[i].azimuth > 180.0) {
      ++waiting;
      EXPECT_NEAR(rows[i].rotatorAzimuth, 0.0, 1e-9) << "row " << i;
      EXPECT_GE(rows[i].rotatorElevation, oracle[i].elevation - 0.1) << "row " << i;
    } else {
      const OracleLook pointed = pointedAt(rows[i].rotatorAzimuth, rows[i].rotatorElevation);
      EXPECT_LT(azimuthDifference(pointed.azimuth, oracle[i].azimuth), 0.1) << "row " << i;
      EXPECT_NEAR(pointed.elevation, oracle[i].elevation, 0.1) << "row " << i;
    }
  }
  EXPECT_GT(waiting, 100);
  EXPECT_NE(station.read("TRACK.LOG").find("faults 0"), std::string::npos) << station.read("TRACK.LOG");
}

TEST(TrackerPass, AMaskPassFromTheAosPointThroughTheDip) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  // The pass over 53 N (279, 199 at 44 degrees, 120) behind a skyline of 2 to 6 degrees and a block 50 degrees high
  // from 185 to 215: it dips behind the block for half a minute near its top, less than the pre-position time.
  const double latitude = 53.0;
  const std::vector<std::pair<double, double>> mask = {{0, 2}, {180, 3}, {185, 50}, {215, 50}, {220, 3}, {300, 6}};
  station.write("STATION.CFG", settings(latitude, &rotator, "", "horizon = 0:2 180:3 185:50 215:50 220:3 300:6\n"));
  auto skyline = [&](double azimuth) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
      const auto [a0, e0] = mask[i];
      const auto [a1, e1] = i + 1 < mask.size() ? mask[i + 1] : std::pair{mask[0].first + 360.0, mask[0].second};
      const double a = azimuth < mask[0].first ? azimuth + 360.0 : azimuth;
      if (a >= a0 && a <= a1)
        return e0 + (e1 - e0) * (a - a0) / (a1 - a0);
    }
    return mask.back().second;
  };
  TrackRun dry(station, "2026-12-21 04:54:20", speed, {"--dry-run", "ISS"});
  ASSERT_EQ(dry.wait(20s), 0) << dry.errors();
  EXPECT_NE(dry.output().find("behind the mask: followed through"), std::string::npos) << dry.output();

  TrackRun track(station, "2026-12-21 04:54:20", speed, {"--trace", "trace.csv", "ISS"});
  ASSERT_EQ(track.wait(90s), 0) << track.errors();
  EXPECT_EQ(track.errors(), "");
  const std::vector<TraceRow> rows = readTrace(station.file("trace.csv"));
  const std::vector<OracleLook> oracle = oracleFor(station, latitude, rows);
  ASSERT_EQ(oracle.size(), rows.size());
  const std::vector<Told> told = positionsTold(rotator.log());
  ASSERT_GE(told.size(), 20u);
  // The stretches above the mask as skyfield sees them, to the cycle.
  std::vector<std::size_t> up;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (oracle[i].elevation > skyline(oracle[i].azimuth))
      up.push_back(i);
  ASSERT_GT(up.size(), 300u);
  std::size_t dipFrom = 0, dipTo = 0; // the first and last cycles behind the block
  for (std::size_t k = 1; k < up.size(); ++k)
    if (up[k] > up[k - 1] + 1)
      dipFrom = up[k - 1] + 1, dipTo = up[k] - 1;
  ASSERT_GT(dipTo, dipFrom) << "no dip behind the block";
  EXPECT_LT(rows[dipTo].t - rows[dipFrom].t, 60.0);
  // Before AOS, one position: the AOS point, its azimuth and the skyline's elevation there.
  const std::size_t aos = up.front();
  EXPECT_LT(azimuthDifference(told.front().azimuth, oracle[aos].azimuth), 0.5);
  EXPECT_NEAR(told.front().elevation, skyline(oracle[aos].azimuth), 0.1);
  EXPECT_GE(rows[aos].t - rows.front().t, 55.0);
  for (std::size_t i = 1; i < aos; ++i)
    EXPECT_FALSE(rows[i].positionSent) << "a position before AOS, row " << i;
  // From AOS to LOS, through the dip, the antenna follows the satellite; the trace ends at the second LOS.
  int sentInDip = 0;
  for (std::size_t i = aos; i < rows.size(); ++i) {
    const OracleLook pointed = pointedAt(rows[i].rotatorAzimuth, rows[i].rotatorElevation);
    EXPECT_LT(azimuthDifference(pointed.azimuth, oracle[i].azimuth), 0.1) << "row " << i;
    EXPECT_NEAR(pointed.elevation, oracle[i].elevation, 0.1) << "row " << i;
    sentInDip += i >= dipFrom && i <= dipTo && rows[i].positionSent;
  }
  EXPECT_GT(sentInDip, 0);
  EXPECT_NEAR(rows.back().t, rows[up.back()].t, 2.0);
  // One pass in the log, from the first AOS to the last LOS.
  const std::string log = station.read("TRACK.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(TrackerPass, FlippedOverheadPass) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed, {"-C", "min_az=0,max_az=360,max_el=180"});
  const double latitude = 48.6; // 80 degrees high, north of the site: 290, 20, 109
  station.write("STATION.CFG", settings(latitude, &rotator, "", "flip = yes\n"));
  TrackRun track(station, "2026-12-21 04:53:40", speed, {"--trace", "trace.csv", "ISS"});
  ASSERT_EQ(track.wait(90s), 0) << track.errors();
  EXPECT_EQ(track.errors(), "");
  const std::vector<Told> told = positionsTold(rotator.log());
  ASSERT_GE(told.size(), 20u);
  // Flipped from AOS to LOS: the antenna looks over the top, its azimuth from about 110 through 200 to 290.
  EXPECT_NEAR(told.front().elevation, 180.0, 1e-9);
  EXPECT_NEAR(told.front().azimuth, 110.0, 1.5);
  for (const Told& t : told) {
    EXPECT_GE(t.elevation, 90.0);
    EXPECT_GE(t.azimuth, 0.0);
    EXPECT_LE(t.azimuth, 360.0);
  }
  EXPECT_LT(largestAzimuthStep(told), 60.0) << "the antenna swung round";
  const std::vector<TraceRow> rows = readTrace(station.file("trace.csv"));
  const std::vector<OracleLook> oracle = oracleFor(station, latitude, rows);
  ASSERT_EQ(oracle.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (oracle[i].elevation < 0.0)
      continue;
    const OracleLook pointed = pointedAt(rows[i].rotatorAzimuth, rows[i].rotatorElevation);
    EXPECT_LT(azimuthDifference(pointed.azimuth, oracle[i].azimuth), 0.1) << "row " << i;
    EXPECT_NEAR(pointed.elevation, oracle[i].elevation, 0.1) << "row " << i;
  }
}

// The pass over 53 N: AOS 04:54:20, LOS 05:05:00, 44 degrees high. The fault tests join it in progress.
constexpr double faultLatitude = 53.0;

TEST(TrackerPass, RigDaemonNotRunningThePassGoesOnWithTheRotator) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  const std::string nobody = "127.0.0.1:" + std::to_string(freePort());
  station.write("STATION.CFG", settings(faultLatitude, &rotator, nobody));
  TrackRun track(station, "2026-12-21 05:02:30", speed, {"ISS"});
  ASSERT_EQ(track.wait(60s), 0) << track.errors();
  EXPECT_NE(track.errors().find("track: rig: cannot open " + nobody), std::string::npos) << track.errors();
  EXPECT_GE(positionsTold(rotator.log()).size(), 5u);
  // Tried again after 1, 2, 4, 8, ... seconds.
  const std::string log = station.read("TRACK.LOG");
  std::size_t at = 0;
  for (const char* pause : {"again in 1 s", "again in 2 s", "again in 4 s", "again in 8 s", "again in 16 s"}) {
    at = log.find(pause, at);
    ASSERT_NE(at, std::string::npos) << pause << " in\n" << log;
  }
  EXPECT_NE(log.find("ISS AOS 2026-12-21 04:54:"), std::string::npos) << log;
  EXPECT_NE(log.find("frequencies 0 faults"), std::string::npos) << log;
}

TEST(TrackerPass, RotatorDaemonDiesMidPassTheRadioGoesOnToLos) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  Daemon rig("rigctld", station.path(), speed);
  station.write("STATION.CFG", settings(faultLatitude, &rotator, rig.address(), "park = 0 0\n"));
  TrackRun track(station, "2026-12-21 05:01:30", speed, {"--trace", "trace.csv", "ISS"});
  ASSERT_TRUE(pollUntil([&] { return positionsTold(rotator.log()).size() >= 3; }, 30s));
  rotator.kill();
  const std::size_t downlinksAtKill = frequenciesTold(rig.log(), 'F').size();
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(track.wait(60s), 0) << track.errors();
  // LOS is about 200 fake seconds after the kill, and parking is given up a minute after LOS.
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds((200 + 60) / speed + 5));
  EXPECT_GT(frequenciesTold(rig.log(), 'F').size(), downlinksAtKill + 5);
  EXPECT_NE(track.errors().find("track: rotator:"), std::string::npos) << track.errors();
  const std::vector<TraceRow> rows = readTrace(station.file("trace.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.back().t, 1797829500.0 + 2.0) << "a cycle after LOS (05:05:00)";
  const std::string log = station.read("TRACK.LOG");
  EXPECT_NE(log.find("(first: rotator:"), std::string::npos) << log;
}

TEST(TrackerPass, SigtermParksAndEndsAtOnce) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  station.write("STATION.CFG", settings(faultLatitude, &rotator, "", "park = 0 0\n"));
  TrackRun track(station, "2026-12-21 05:01:30", speed, {"ISS"});
  ASSERT_TRUE(pollUntil([&] { return positionsTold(rotator.log()).size() >= 3; }, 30s));
  track.signal(SIGTERM);
  ASSERT_EQ(track.wait(3s), 0) << track.errors();
  const std::vector<Told> told = positionsTold(rotator.log());
  EXPECT_NEAR(told.back().azimuth, 0.0, 1e-9);
  EXPECT_NEAR(told.back().elevation, 0.0, 1e-9);
  EXPECT_NE(station.read("TRACK.LOG").find("stopped during the pass"), std::string::npos) << station.read("TRACK.LOG");
}

TEST(TrackerPass, CommandLine) {
  StationDirectory station;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* output;
    const char* errors;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: track [--dry-run] [--trace FILE] [--for MINUTES] NAME\n", ""},
      {{"--version"}, 0, "track 1.16\n", ""},
      {{}, 2, "", "track: name the satellite\nUsage: track"},
      {{"--trace"}, 2, "", "track: unexpected argument \"--trace\"\n"},
      {{"SAT1", "SAT2"}, 2, "", "track: unexpected argument \"SAT2\"\n"},
      {{"--for", "0", "SAT1"}, 2, "", "track: --for \"0\": expected the minutes, more than 0 and at most a week\n"},
      {{"--check", "--dry-run", "SAT1"}, 2, "", "track: --check goes alone with the satellite's name\n"},
      {{"SAT1"}, 2, "", "track: ./STATION.CFG: cannot read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    TrackRun track(station, "2026-12-21 05:00:00", 1, c.arguments);
    EXPECT_EQ(track.wait(20s), c.status) << c.output << c.errors;
    EXPECT_EQ(track.output().find(c.output), 0u) << track.output();
    EXPECT_EQ(track.errors().find(c.errors), 0u) << track.errors();
  }
}

} // namespace
