// track with Hamlib as its users set it up: both links on their own VFOs whichever way rigctld was started,
// the models' options reaching the device, the model list, the check after wiring, settings errors found at
// start, and every refusal in TRACK.LOG.

#include "track_station.h"

#include "support/tmux.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

using station::test::StationDirectory;
using namespace tracker::test;
using namespace std::chrono_literals;

// A geostationary set at 25.9 E: from 52.37 N 4.90 E it stands at azimuth 154.2, 27.0 degrees high.
constexpr const char* geostationary = "QO-100\n"
                                      "1 43700U 18090A   26355.00000000  .00000000  00000-0  00000-0 0  9993\n"
                                      "2 43700   0.0150 100.0000 0001500 250.0000 125.4895  1.00271000 29990\n";

// The ISS-like set of the pass tests: over 53 N 69.27 E it rises at 04:54:19 and sets at 05:05:00.
constexpr const char* elements = "ISS (ZARYA)\n"
                                 "1 25544U 98067A   26355.12500000  .00012000  00000-0  21000-3 0  9998\n"
                                 "2 25544  51.6390 120.4000 0005200  60.0000 300.1000 15.50100000 99998\n";
const std::string site = "site = 53 69.27 100\nelements = iss.tle\nsatellite = 25544 ISS\n";
// Fake seconds per real second. Joining the pass at 05:04:00 leaves 60 fake seconds to LOS, about
// 3 real ones, while the limits given to wait() are in real time.
constexpr int speed = 20;

// What a command prints on standard output.
std::string outputOf(const std::string& command) {
  // Standard error is dropped and the exit status is not looked at. A command that cannot be
  // started or prints nothing gives an empty string, so callers have to notice a failure by what
  // is lacking in the text.
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    // fread returns 0 at the end of the output or on an error, which ends the loop. The buffer has
    // no terminator, hence the append by count.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Reading stops at the first word that is not a number: "123\n45\n" gives {123, 45}, while a reply
// that begins with an error text gives an empty vector. Callers therefore check the size, or
// compare the whole vector, before they use an element.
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
  // Group 1 is the VFO's name and group 2 the frequency in MHz, so 437.800000 is stored as
  // 437800000 Hz. The iterators keep a pointer to the expression, which must outlive the loop.
  static const std::regex line(R"(dummy_set_freq called: (\S+) ([\d.]+) MHz)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    byVfo[(*it)[1]].push_back(std::stod((*it)[2]) * 1e6);
  return byVfo;
}

// Runs the last minute of the pass four times, for each vfo setting against a rigctld started with
// and without --vfo. The result is judged twice: from the dummy's log of what was set, and by
// reading both VFOs back afterwards.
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
    // A new directory for each case, so that the rig's log and TRACK.LOG hold this run only.
    StationDirectory station;
    station.write("iss.tle", elements);
    // The daemon comes before STATION.CFG because the settings need its address.
    Daemon rig("rigctld", station.path(), speed,
               c.daemonVfoOption ? std::vector<std::string>{"--vfo"} : std::vector<std::string>{});
    station.write("STATION.CFG", site + "rig = 2 " + rig.address() + "\nvfo = " + c.vfo +
                                     "\ndownlink ISS = 437.800 FM\nuplink ISS = 145.990 FM\n");
    TrackRun track(station, "2026-12-21 05:04:00", speed, {"ISS"});
    ASSERT_EQ(track.wait(30s), 0) << track.errors();
    // The exit status is not enough: track also ends with 0 when a device failed during the pass,
    // and only the fault count in the log tells the difference.
    EXPECT_NE(station.read("TRACK.LOG").find(" faults 0"), std::string::npos) << station.read("TRACK.LOG");

    // Each VFO the dummy tuned got one link's frequencies only, and both links were tuned.
    int downlinkVfos = 0, uplinkVfos = 0;
    for (const auto& [vfo, told] : frequenciesByVfo(rig.log())) {
      // A window of 100 kHz either side is far wider than the Doppler shift, about 10 kHz at 437.8
      // MHz, and far narrower than the 292 MHz between the links, so a frequency can match one
      // link at most.
      const bool down = std::any_of(told.begin(), told.end(), [](double f) { return std::abs(f - 437.8e6) < 1e5; });
      const bool up = std::any_of(told.begin(), told.end(), [](double f) { return std::abs(f - 145.99e6) < 1e5; });
      EXPECT_FALSE(down && up) << "both links on " << vfo;
      // Adds 1 for a VFO that was given this link at least once. A total of 0 means the link was
      // not tuned at all, 2 that it was put on two VFOs.
      downlinkVfos += down;
      uplinkVfos += up;
    }
    EXPECT_EQ(downlinkVfos, 1);
    EXPECT_EQ(uplinkVfos, 1);
    // What each VFO holds at the end, read back with Hamlib's own rigctl as that daemon expects to be asked.
    const std::string ask = "rigctl -m 2 -r " + rig.address() + " ";
    // Under --vfo the f command takes the VFO as its argument; otherwise V selects a VFO and f
    // then reads the selected one. Both forms print the downlink first and the uplink second, the
    // order the checks below use.
    const std::vector<double> held =
        numbers(c.daemonVfoOption ? outputOf(ask + "f " + c.downlinkVfo + " f " + c.uplinkVfo)
                                  : outputOf(ask + "V " + c.downlinkVfo + " f V " + c.uplinkVfo + " f"));
    // Must stop the test, since both elements are indexed next.
    ASSERT_EQ(held.size(), 2u);
    // The tolerances leave room for the Doppler shift of a low orbit: at a range rate of 8 km/s it
    // is 11.7 kHz on 437.8 MHz and 3.9 kHz on 145.99 MHz.
    EXPECT_NEAR(held[0], 437.8e6, 12e3);
    EXPECT_NEAR(held[1], 145.99e6, 4e3);
  }
}

// Three checks in one directory: daemons set beforehand to known values, then Hamlib's dummies
// inside track with options, then a rig that cannot be reached. The first compares the whole
// output, so any change to its wording or spacing has to be made here too.
TEST(TrackerHamlib, CheckShowsWhatTheDevicesHoldAndTheOptionsReachThem) {
  StationDirectory station;
  Daemon rotator("rotctld", station.path(), speed, {"-C", "min_az=-180,max_az=450"});
  Daemon rig("rigctld", station.path(), speed);
  // The rig's VFOs and the rotator set by Hamlib's own tools, as the operator would after wiring.
  outputOf("rigctl -m 2 -r " + rig.address() + " V VFOA F 145800000 M USB 0 V VFOB F 435200000 M LSB 0 V VFOA");
  // Run for its effect; the output is thrown away, and a failure would show only when the poll
  // below times out.
  outputOf("rotctl -m 2 -r " + rotator.address() + " P 123 45");
  // The command's return does not mean the position is reached, so it is asked for until it reads
  // exactly 123 and 45. An empty or partial reply is merely another try.
  ASSERT_TRUE(pollUntil(
      [&] {
        return numbers(outputOf("rotctl -m 2 -r " + rotator.address() + " p")) == std::vector<double>{123, 45};
      },
      20s));
  station.write("STATION.CFG", site + "rotator = 2 " + rotator.address() + "\nrig = 2 " + rig.address() +
                                   "\nvfo = a-b\nrig options = timeout=1500 retry=1\ndownlink ISS = 437.800 FM\n");
  TrackRun check(station, "2026-12-21 05:00:00", 1, {"--check", "ISS"});
  ASSERT_EQ(check.wait(20s), 0) << check.errors();
  // The frequencies expected are those set with rigctl, not the 437.800 FM of the settings: the
  // check reads the devices. With vfo = a-b, VFOA's 145.8 MHz is shown as the downlink and VFOB's
  // 435.2 MHz as the uplink, although the settings have no uplink line.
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
  // The single position in the log is the P 123 45 sent above; a second one would come from the
  // check.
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
  // A port from freePort() has no daemon started on it here, so opening the rig fails.
  station.write("STATION.CFG", site + "rotator = 2 " + rotator.address() + "\nrig = 2 " + nobody + "\n");
  TrackRun dead(station, "2026-12-21 05:00:00", 1, {"--check", "ISS"});
  // Status 1 although the rotator answered. Its position must still be printed: one dead device
  // does not keep the other from being shown.
  EXPECT_EQ(dead.wait(20s), 1);
  EXPECT_NE(dead.output().find("position azimuth 123.0"), std::string::npos) << dead.output();
  EXPECT_NE(dead.output().find("         cannot open " + nobody), std::string::npos) << dead.output();
}

// Each case gives the settings, the start time and the message expected on standard error and in
// the log. Status 2 stands for settings that are wrong in themselves, status 1 for valid settings
// that leave nothing to follow.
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
    // Without this a line left by the case before could satisfy the search below. Removing a file
    // that does not exist, as in the first case, is not an error.
    std::filesystem::remove(station.file("TRACK.LOG"));
    // The log line names the satellite asked for, so the name goes both to the command line and
    // into the expected text.
    const std::string satellite = c.settings.find("AO-91") != std::string::npos ? "AO-91" : "ISS";
    TrackRun track(station, c.start, 1, {satellite});
    EXPECT_EQ(track.wait(20s), c.status);
    // Position 0 means the errors begin with the message. Later text is left open, which lets the
    // ptt_type case end its expected message after the colon.
    EXPECT_EQ(track.errors().find("track: " + c.message), 0u) << track.errors();
    const std::string log = station.read("TRACK.LOG");
    EXPECT_NE(log.find(" UTC " + satellite + " not followed: " + c.message), std::string::npos) << log;
  }
  // One daemon serves all the cases, so a single look at the end covers them: every refusal has to
  // come before the rotator is sent a command.
  EXPECT_EQ(rotator.log().find("rotctl(d):"), std::string::npos) << "the rotator was asked something";
}

// An old element set is noted but does not stop the pass, unlike the refusals above. The run joins
// the pass 90 fake seconds before LOS.
TEST(TrackerHamlib, ElementsPastTheAgeLimitAreFollowedWithANote) {
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  // The epoch is 03:00, the pass ends at 05:05: two hours old against a limit of one.
  station.write("STATION.CFG", site + "age limit = 0.04\nrotator = 2 " + rotator.address() + "\n");
  TrackRun track(station, "2026-12-21 05:03:30", speed, {"ISS"});
  ASSERT_EQ(track.wait(30s), 0) << track.errors();
  // Several positions show that the satellite was really followed, not just noted in the log.
  EXPECT_GE(positionsTold(rotator.log()).size(), 3u);
  const std::string log = station.read("TRACK.LOG");
  // At 05:05 the elements are 125 minutes old, 125 / 1440 = 0.087 days, printed as 0.1. The text
  // searched for runs across the line break, so the note must stand directly before the pass's own
  // line, whose AOS is the real rise at 04:54 and not the moment of joining.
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
  // Splits the output in two: rotators before this heading, rigs from it on. The line break stays
  // with the second part.
  const std::size_t rigs = text.find("\nRigs\n");
  ASSERT_EQ(text.find("Rotators\n  Model  Maker"), 0u) << text.substr(0, 200);
  // Has to hold before the split below, as substr() throws when given npos as its start.
  ASSERT_NE(rigs, std::string::npos);
  struct Kind {
    const char* tool;
    std::string listed;
  };
  // Hamlib's own lists are the reference, so the test needs no model numbers of its own and
  // follows the installed Hamlib.
  for (const Kind& k : {Kind{"rotctl -l", text.substr(0, rigs)}, Kind{"rigctl -l", text.substr(rigs)}}) {
    std::istringstream hamlib(outputOf(k.tool));
    std::string line;
    std::getline(hamlib, line); // its heading
    int models = 0;
    while (std::getline(hamlib, line)) {
      std::istringstream fields(line);
      int number = 0;
      // Lines that do not begin with a number are not models and are passed over.
      if (!(fields >> number))
        continue;
      ++models;
      // The line break and spaces before the number and the two spaces after it make it match as a
      // whole: model 2 is not found in a row for 12 or 2001.
      const std::regex row("\n +" + std::to_string(number) + "  \\S");
      EXPECT_TRUE(std::regex_search(k.listed, row)) << k.tool << ": " << line;
    }
    // Without a lower bound, a tool that is not installed would give an empty list and the loop
    // would pass having compared nothing.
    EXPECT_GT(models, 10) << k.tool;
  }
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n +1  Hamlib +Dummy +Stable\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n +2  Hamlib +NET rigctl +Stable\n)")));
}

// The next pass whenever it is: with a minimum elevation of 84 degrees the next is days away. Its times, local
// and UTC, against skyfield's elevations at them.
TEST(TrackerHamlib, DryRunShowsAPassDaysAwayInLocalTimeAndUtc) {
  // The zone is set to Denver, on MST in December, so that local time and UTC differ and a mix-up
  // of the two columns would show.
  StationDirectory station;
  station.write("iss.tle", elements);
  station.write("STATION.CFG", "site = 50 69.27 100\nelements = iss.tle\nsatellite = 25544 ISS 84\n");
  TrackRun dry(station, "2026-12-21 05:10:00", 1, {"--dry-run", "ISS"}, {"TZ=America/Denver"});
  ASSERT_EQ(dry.wait(20s), 0) << dry.errors();
  const std::string text = dry.output();
  // Group 1 is the event, 2 to 7 the local date and time, 8 to 13 the same in UTC, 14 the word
  // azimuth or elevation and 15 its value. The calls of at() and the index 15 below rely on this
  // numbering.
  static const std::regex time(R"((AOS|highest|LOS) +(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+) MST \((\d+)-(\d+)-(\d+) )"
                               R"((\d+):(\d+):(\d+) UTC\) +(azimuth|elevation) +([\d.]+)\n)");
  std::vector<double> instants, printed;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), time); it != std::sregex_iterator(); ++it) {
    // Turns six groups from the given one on into seconds since 1970. timegm takes both columns as
    // if they were UTC, so the difference between them is the zone's offset itself: 7 h, or 25200
    // s.
    auto at = [&](int first) {
      std::tm tm{};
      // tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
      tm.tm_year = std::stoi((*it)[first]) - 1900;
      tm.tm_mon = std::stoi((*it)[first + 1]) - 1;
      tm.tm_mday = std::stoi((*it)[first + 2]);
      tm.tm_hour = std::stoi((*it)[first + 3]);
      tm.tm_min = std::stoi((*it)[first + 4]);
      tm.tm_sec = std::stoi((*it)[first + 5]);
      return static_cast<double>(timegm(&tm));
    };
    EXPECT_EQ(at(8) - at(2), 7 * 3600.0) << "the local time is not UTC - 7 h: " << (*it)[0];
    instants.push_back(at(8));
    printed.push_back(std::stod((*it)[15]));
  }
  // The three lines are taken in the order AOS, highest, LOS; the indices below depend on it.
  ASSERT_EQ(instants.size(), 3u) << text;
  // 1797829800 is 2026-12-21 05:10:00 UTC, the time the run starts at.
  EXPECT_GT(instants[0] - 1797829800.0, 2 * 86400.0) << "the pass is not days away";
  const std::vector<OracleLook> oracle = oracleLooks(station.file("iss.tle"), 50, 69.27, 100, instants, station);
  ASSERT_EQ(oracle.size(), 3u);
  // AOS and LOS are where the satellite crosses the horizon, so skyfield should see it at about 0
  // degrees at both printed times.
  EXPECT_NEAR(oracle[0].elevation, 0.0, 0.15);
  EXPECT_NEAR(oracle[2].elevation, 0.0, 0.15);
  // The value printed for the highest point is an elevation, the one for AOS an azimuth, which is
  // why printed[1] and printed[0] are compared with different fields.
  EXPECT_NEAR(oracle[1].elevation, printed[1], 0.1);
  EXPECT_GE(printed[1], 84.0);
  EXPECT_LT(azimuthDifference(oracle[0].azimuth, printed[0]), 0.2);
  EXPECT_NE(text.find("\npath     "), std::string::npos) << text;
  EXPECT_FALSE(station.exists("TRACK.LOG"));
}

// By hand on a terminal, one status line says what the tracker is doing; Ctrl-C parks and ends it.
TEST(TrackerHamlib, StatusLineWhenRunByHand) {
  // Starts 04:51:00, some 200 fake seconds before the rise, so at this speed there are about 10
  // real seconds in which to see the waiting and the pre-positioning before the satellite is
  // followed.
  StationDirectory station;
  station.write("iss.tle", elements);
  Daemon rotator("rotctld", station.path(), speed);
  station.write("STATION.CFG", site + "rotator = 2 " + rotator.address() + "\npark = 0 0\n");
  station::test::TmuxOptions options;
  options.directory = station.path();
  // The session takes names and values apart, whereas fakeTimeLibrary is a whole NAME=value entry;
  // only what follows the equals sign is passed.
  options.environment = {{"LD_PRELOAD", fakeTimeLibrary.substr(fakeTimeLibrary.find('=') + 1)},
                         {"FAKETIME", "@2026-12-21 04:51:00 x" + std::to_string(speed)},
                         {"TZ", "UTC"}};
  // exec puts track in the shell's place, so the exit status read at the end is track's own.
  station::test::TmuxSession session("exec " + std::string(STATION_BIN_DIR) + "/track ISS", options);
  // True only if exactly one row of the screen starts with "ISS: " and that row contains the text.
  // A status printed on a new line each time, instead of over the old one, would fail. Rows count
  // from 1.
  auto oneStatusLine = [](const station::test::TmuxScreen& screen, std::string_view what) {
    int lines = 0;
    bool shown = false;
    for (int row = 1; row <= screen.rows; ++row) {
      const std::string text = screen.rowText(row);
      lines += text.starts_with("ISS: ");
      shown = shown || (text.starts_with("ISS: ") && text.find(what) != std::string::npos);
    }
    return lines == 1 && shown;
  };
  // The phases are waited for in the order they occur, so the loop ends with the tracker
  // following; the Ctrl-C after it therefore falls within the pass, as the log line expects.
  for (const char* what :
       {"waiting for AOS at 2026-12-21 04:54:", "pre-positioned at azimuth", "following at azimuth"}) {
    const station::test::TmuxScreen screen =
        session.waitFor([&](const station::test::TmuxScreen& s) { return oneStatusLine(s, what); }, 30s);
    EXPECT_TRUE(oneStatusLine(screen, what)) << what << " in\n" << screen.text();
  }
  session.sendKeys({"C-c"});
  const station::test::TmuxScreen end = session.waitForEnd(10s);
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_TRUE(end.contains("ISS: parking at azimuth 0.0 elevation 0.0")) << end.text();
  EXPECT_NE(station.read("TRACK.LOG").find("; stopped during the pass"), std::string::npos);
}

// A satellite that is always up: pointed at once and kept on its Doppler-shifted frequencies for the minutes
// asked; without them, the tracker says how to follow it.
TEST(TrackerHamlib, GeostationaryFollowedForMinutes) {
  // Four parts: the refusal without --for, the dry run, the batch file run for ten fake minutes,
  // and its trace, positions and frequencies compared with skyfield and the daemons' logs. At 60
  // times the speed the ten minutes take about ten seconds.
  StationDirectory station;
  station.write("qo100.tle", geostationary);
  Daemon rotator("rotctld", station.path(), 60);
  Daemon rig("rigctld", station.path(), 60);
  station.write("STATION.CFG", "site = 52.37 4.90 5\nelements = qo100.tle\nsatellite = 43700 QO100\nrotator = 2 " +
                                   rotator.address() + "\nrig = 2 " + rig.address() +
                                   "\ndownlink QO100 = 10489.550 USB\nuplink QO100 = 2400.050 USB\n");
  TrackRun refused(station, "2026-12-21 10:00:00", 1, {"QO100"});
  EXPECT_EQ(refused.wait(20s), 1);
  const std::string advice = "QO100 stays above the horizon: there is no pass to follow (track QO100 --for MINUTES "
                             "follows it)";
  // Equality, not a search: the advice must be all that is printed on standard error.
  EXPECT_EQ(refused.errors(), "track: " + advice + "\n");
  EXPECT_NE(station.read("TRACK.LOG").find("QO100 not followed: " + advice), std::string::npos);

  // The dry run: the span from now, joined where the satellite stands.
  TrackRun dry(station, "2026-12-21 10:00:00", 1, {"--dry-run", "--for", "30", "QO100"});
  // With --for 30 from 10:00:00, the end of the span, 10:30:00, is what the output calls LOS.
  ASSERT_EQ(dry.wait(20s), 0) << dry.errors();
  EXPECT_NE(dry.output().find("LOS      2026-12-21 10:30:00 UTC (2026-12-21 10:30:00 UTC)"), std::string::npos)
      << dry.output();
  // The satellite is already up, so there is no AOS point to turn to beforehand.
  EXPECT_EQ(dry.output().find("to the AOS point"), std::string::npos) << dry.output();

  // The kit's batch file for it, as the operator runs it.
  std::filesystem::copy_file(std::string(TRACKER_TEST_DIR) + "/../examples/station/QO100.BAT",
                             station.file("QO100.BAT"));
  // The argument 10 is the number of minutes. PATH puts the directory of the built programs first,
  // so the batch file finds that track.
  const pid_t batch =
      spawnLogged({"/bin/sh", "QO100.BAT", "10"}, station.path(), station.file("batch.out"), station.file("batch.err"),
                  {"PATH=" + std::string(STATION_BIN_DIR) + ":/usr/bin:/bin", fakeTimeLibrary,
                   "FAKETIME=@2026-12-21 10:00:00 x60"});
  int status = -1;
  // With WNOHANG, waitpid returns 0 while the batch file runs and its pid once it has ended. That
  // call also collects the process and fills status, so it must not be repeated after it has
  // succeeded.
  ASSERT_TRUE(pollUntil([&] { return waitpid(batch, &status, WNOHANG) == batch; }, 60s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << station.read("batch.err");
  std::vector<std::filesystem::path> traces;
  for (const auto& entry : std::filesystem::directory_iterator(station.file("traces")))
    traces.push_back(entry.path());
  ASSERT_EQ(traces.size(), 1u);
  // The seconds are left open because the clock runs 60 times faster: a start-up of 0.1 real
  // seconds already moves the name by 6.
  EXPECT_TRUE(std::regex_match(traces[0].filename().string(), std::regex(R"(QO100-20261221T1000\d\dZ\.csv)")))
      << traces[0];
  const std::vector<TraceRow> rows = readTrace(traces[0]);
  // Cycles held up by a busy machine are left out; the span is the ten minutes asked.
  ASSERT_GT(rows.size(), 100u);
  EXPECT_NEAR(rows.back().t - rows.front().t, 600.0, 5.0);
  const std::vector<Told> told = positionsTold(rotator.log());
  // Also guards told[0] below.
  ASSERT_EQ(told.size(), 1u) << "it drifts less than the threshold in ten minutes";
  const std::vector<OracleLook> look =
      oracleLooks(station.file("qo100.tle"), 52.37, 4.90, 5, {rows.front().t}, station);
  ASSERT_EQ(look.size(), 1u);
  EXPECT_NEAR(told[0].azimuth, look[0].azimuth, 0.1);
  EXPECT_NEAR(told[0].elevation, look[0].elevation, 0.1);
  // The rig holds the downlink and the uplink with their Doppler shift of the last cycle.
  const std::vector<double> downlinks = frequenciesTold(rig.log(), 'F'), uplinks = frequenciesTold(rig.log(), 'I');
  ASSERT_FALSE(downlinks.empty());
  ASSERT_FALSE(uplinks.empty());
  // The last cycle need not have sent anything, as small changes are held back, so the rig may lag
  // the trace by up to 10 Hz.
  EXPECT_NEAR(downlinks.back(), rows.back().downlink, 10.0);
  EXPECT_NEAR(uplinks.back(), rows.back().uplink, 10.0);
  // A wide check on the nominal frequency, independent of the trace: 2000 Hz at 10489.55 MHz
  // corresponds to a range rate of 57 m/s, ample for a satellite that hardly moves.
  EXPECT_NEAR(downlinks.back(), 10489.55e6, 2000.0);
  const std::string log = station.read("TRACK.LOG");
  EXPECT_NE(log.find("QO100 AOS 2026-12-21 10:00:0"), std::string::npos) << log;
  EXPECT_NE(log.find(" LOS 2026-12-21 10:10:0"), std::string::npos) << log;
  // The space after the 1 keeps counts such as 10 or 12 from matching.
  EXPECT_NE(log.find("positions 1 "), std::string::npos) << log;
}

} // namespace
