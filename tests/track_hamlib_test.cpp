// track with Hamlib as its users set it up: both links on their own VFOs whichever way rigctld was started,
// the models' options reaching the device, the model list, the check after wiring, settings errors found at
// start, and every refusal in TRACK.LOG.

#include "track_station.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

using station::test::StationDirectory;
using namespace tracker::test;
using namespace std::chrono_literals;

// The ISS-like set of the pass tests: over 53 N 69.27 E it rises at 04:54:20 and sets at 05:05:00.
constexpr const char* elements = "ISS (ZARYA)\n"
                                 "1 25544U 98067A   26355.12500000  .00012000  00000-0  21000-3 0  9998\n"
                                 "2 25544  51.6390 120.4000 0005200  60.0000 300.1000 15.50100000 99998\n";
const std::string site = "site = 53 69.27 100\nelements = iss.tle\nsatellite = 25544 ISS\n";
constexpr int speed = 20;

// What a command prints on standard output.
std::string outputOf(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> result;
  std::istringstream in(text);
  for (double v; in >> v;)
    result.push_back(v);
  return result;
}

// Every frequency the dummy rig set, by the VFO it set it on.
std::map<std::string, std::vector<double>> frequenciesByVfo(const std::string& log) {
  std::map<std::string, std::vector<double>> byVfo;
  static const std::regex line(R"(dummy_set_freq called: (\S+) ([\d.]+) MHz)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    byVfo[(*it)[1]].push_back(std::stod((*it)[2]) * 1e6);
  return byVfo;
}

TEST(TrackerHamlib, BothLinksOnTheirOwnVfosWithAndWithoutVfoArguments) {
  struct Case {
    const char* vfo;
    const char* downlinkVfo;
    const char* uplinkVfo;
    bool daemonVfoOption;
  };
  for (const Case& c : {Case{"a-b", "VFOA", "VFOB", false}, Case{"a-b", "VFOA", "VFOB", true},
                        Case{"main-sub", "Main", "Sub", false}, Case{"main-sub", "Main", "Sub", true}}) {
    SCOPED_TRACE(std::string(c.vfo) + (c.daemonVfoOption ? " rigctld --vfo" : " rigctld"));
    StationDirectory station;
    station.write("iss.tle", elements);
    Daemon rig("rigctld", station.path(), speed,
               c.daemonVfoOption ? std::vector<std::string>{"--vfo"} : std::vector<std::string>{});
    station.write("STATION.CFG", site + "rig = 2 " + rig.address() + "\nvfo = " + c.vfo +
                                     "\ndownlink ISS = 437.800 FM\nuplink ISS = 145.990 FM\n");
    TrackRun track(station, "2026-12-21 05:04:00", speed, {"ISS"});
    ASSERT_EQ(track.wait(30s), 0) << track.errors();
    EXPECT_NE(station.read("TRACK.LOG").find(" faults 0"), std::string::npos) << station.read("TRACK.LOG");

    // Each VFO the dummy tuned got one link's frequencies only, and both links were tuned.
    int downlinkVfos = 0, uplinkVfos = 0;
    for (const auto& [vfo, told] : frequenciesByVfo(rig.log())) {
      const bool down = std::any_of(told.begin(), told.end(), [](double f) { return std::abs(f - 437.8e6) < 1e5; });
      const bool up = std::any_of(told.begin(), told.end(), [](double f) { return std::abs(f - 145.99e6) < 1e5; });
      EXPECT_FALSE(down && up) << "both links on " << vfo;
      downlinkVfos += down;
      uplinkVfos += up;
    }
    EXPECT_EQ(downlinkVfos, 1);
    EXPECT_EQ(uplinkVfos, 1);
    // What each VFO holds at the end, read back with Hamlib's own rigctl as that daemon expects to be asked.
    const std::string ask = "rigctl -m 2 -r " + rig.address() + " ";
    const std::vector<double> held =
        numbers(c.daemonVfoOption ? outputOf(ask + "f " + c.downlinkVfo + " f " + c.uplinkVfo)
                                  : outputOf(ask + "V " + c.downlinkVfo + " f V " + c.uplinkVfo + " f"));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_NEAR(held[0], 437.8e6, 12e3);
    EXPECT_NEAR(held[1], 145.99e6, 4e3);
  }
}

TEST(TrackerHamlib, CheckShowsWhatTheDevicesHoldAndTheOptionsReachThem) {
  StationDirectory station;
  Daemon rotator("rotctld", station.path(), speed, {"-C", "min_az=-180,max_az=450"});
  Daemon rig("rigctld", station.path(), speed);
  // The rig's VFOs and the rotator set by Hamlib's own tools, as the operator would after wiring.
  outputOf("rigctl -m 2 -r " + rig.address() + " V VFOA F 145800000 M USB 0 V VFOB F 435200000 M LSB 0 V VFOA");
  outputOf("rotctl -m 2 -r " + rotator.address() + " P 123 45");
  ASSERT_TRUE(pollUntil(
      [&] {
        return numbers(outputOf("rotctl -m 2 -r " + rotator.address() + " p")) == std::vector<double>{123, 45};
      },
      20s));
  station.write("STATION.CFG", site + "rotator = 2 " + rotator.address() + "\nrig = 2 " + rig.address() +
                                   "\nvfo = a-b\nrig options = timeout=1500 retry=1\ndownlink ISS = 437.800 FM\n");
  TrackRun check(station, "2026-12-21 05:00:00", 1, {"--check", "ISS"});
  ASSERT_EQ(check.wait(20s), 0) << check.errors();
  EXPECT_EQ(check.output(),
            "rotator  model 2 (Hamlib NET rotctl) at " + rotator.address() +
                "\n"
                "         position azimuth 123.0 elevation 45.0\n"
                "         limits   azimuth -180..450, elevation 0..90\n"
                "rig      model 2 (Hamlib NET rigctl) at " +
                rig.address() +
                "\n"
                "         vfo      a-b\n"
                "         downlink 145.800000 MHz USB\n"
                "         uplink   435.200000 MHz LSB\n"
                "         the daemon ignores the VFO of a command: each VFO is selected before it is tuned\n"
                "         option   timeout=1500\n"
                "         option   retry=1\n");
  EXPECT_TRUE(positionsTold(rotator.log()).size() == 1) << "the check moved the rotator";
  EXPECT_FALSE(station.exists("TRACK.LOG"));

  // Hamlib's own dummies in the tracker: their options change what they report.
  station.write("STATION.CFG", site + "rotator = 1 none\nrotator options = min_az=-90 max_az=270\nrig = 1 /dev/null\n"
                                      "rig options = write_delay=7\ndownlink ISS = 437.800 FM\n");
  TrackRun dummies(station, "2026-12-21 05:00:00", 1, {"--check", "ISS"});
  ASSERT_EQ(dummies.wait(20s), 0) << dummies.errors();
  EXPECT_NE(dummies.output().find("limits   azimuth -90..270, elevation 0..90\n"), std::string::npos)
      << dummies.output();
  EXPECT_NE(dummies.output().find("option   write_delay=7\n"), std::string::npos) << dummies.output();

  // A rig that does not answer: the check could not do its job.
  const std::string nobody = "127.0.0.1:" + std::to_string(freePort());
  station.write("STATION.CFG", site + "rotator = 2 " + rotator.address() + "\nrig = 2 " + nobody + "\n");
  TrackRun dead(station, "2026-12-21 05:00:00", 1, {"--check", "ISS"});
  EXPECT_EQ(dead.wait(20s), 1);
  EXPECT_NE(dead.output().find("position azimuth 123.0"), std::string::npos) << dead.output();
  EXPECT_NE(dead.output().find("         cannot open " + nobody), std::string::npos) << dead.output();
}

TEST(TrackerHamlib, SettingsErrorsAreFoundAtStartAndEveryRefusalIsLogged) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  struct Case {
    std::string settings;
    const char* start;
    int status;
    std::string message;
  };
  const std::string rotatorLine = "rotator = 2 " + rotator.address() + "\n";
  const Case cases[] = {
      {site + "rotator = 9999 /dev/ttyUSB0\n", "2026-12-21 04:53:00", 2,
       "./STATION.CFG:4: rotator: Hamlib has no rotator model 9999 (track --list-models lists them)"},
      {site + rotatorLine + "rotator options = timeout=500 civaddr=0x5c\n", "2026-12-21 04:53:00", 2,
       "./STATION.CFG:5: rotator options: Hamlib's model 2 (Hamlib NET rotctl) takes no option \"civaddr\""},
      {site + "rig = 1 none\nrig options = ptt_type=Sideways\n", "2026-12-21 04:53:00", 2,
       "./STATION.CFG:5: rig options: ptt_type=Sideways: "},
      {site + "rig options = timeout=500\n", "2026-12-21 04:53:00", 2,
       "./STATION.CFG:4: rig options: there is no rig line (rig = MODEL DEVICE [SPEED])"},
      {site + rotatorLine, "2026-12-21 05:10:00", 1, "ISS does not rise within the next hour: nothing is moved"},
      {site + rotatorLine + "satellite = 43017 AO-91\n", "2026-12-21 05:10:00", 1,
       "no element set of AO-91 (catalogue number 43017) in the element files of ./STATION.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    station.write("STATION.CFG", c.settings);
    std::filesystem::remove(station.file("TRACK.LOG"));
    const std::string satellite = c.settings.find("AO-91") != std::string::npos ? "AO-91" : "ISS";
    TrackRun track(station, c.start, 1, {satellite});
    EXPECT_EQ(track.wait(20s), c.status);
    EXPECT_EQ(track.errors().find("track: " + c.message), 0u) << track.errors();
    const std::string log = station.read("TRACK.LOG");
    EXPECT_NE(log.find(" UTC " + satellite + " not followed: " + c.message), std::string::npos) << log;
  }
  EXPECT_EQ(rotator.log().find("rotctl(d):"), std::string::npos) << "the rotator was asked something";
}

TEST(TrackerHamlib, ElementsPastTheAgeLimitAreFollowedWithANote) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  // The epoch is 03:00, the pass ends at 05:05: two hours old against a limit of one.
  station.write("STATION.CFG", site + "age limit = 0.04\nrotator = 2 " + rotator.address() + "\n");
  TrackRun track(station, "2026-12-21 05:03:30", speed, {"ISS"});
  ASSERT_EQ(track.wait(30s), 0) << track.errors();
  EXPECT_GE(positionsTold(rotator.log()).size(), 3u);
  const std::string log = station.read("TRACK.LOG");
  EXPECT_NE(log.find(" UTC ISS the elements of ISS (catalogue number 25544) are 0.1 days old (age limit 0.04 "
                     "days): followed with them\nISS AOS 2026-12-21 04:54:"),
            std::string::npos)
      << log;
}

// Every model number Hamlib's own tools list, in track's list of the same kind, with its maker and name.
TEST(TrackerHamlib, ListModelsAsHamlibsToolsDo) {
  StationDirectory station;
  TrackRun list(station, "2026-12-21 05:00:00", 1, {"--list-models"});
  ASSERT_EQ(list.wait(20s), 0) << list.errors();
  const std::string text = list.output();
  const std::size_t rigs = text.find("\nRigs\n");
  ASSERT_EQ(text.find("Rotators\n  Model  Maker"), 0u) << text.substr(0, 200);
  ASSERT_NE(rigs, std::string::npos);
  struct Kind {
    const char* tool;
    std::string listed;
  };
  for (const Kind& k : {Kind{"rotctl -l", text.substr(0, rigs)}, Kind{"rigctl -l", text.substr(rigs)}}) {
    std::istringstream hamlib(outputOf(k.tool));
    std::string line;
    std::getline(hamlib, line); // its heading
    int models = 0;
    while (std::getline(hamlib, line)) {
      std::istringstream fields(line);
      int number = 0;
      if (!(fields >> number))
        continue;
      ++models;
      const std::regex row("\n +" + std::to_string(number) + "  \\S");
      EXPECT_TRUE(std::regex_search(k.listed, row)) << k.tool << ": " << line;
    }
    EXPECT_GT(models, 10) << k.tool;
  }
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n +1  Hamlib +Dummy +Stable\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n +2  Hamlib +NET rigctl +Stable\n)")));
}

} // namespace
