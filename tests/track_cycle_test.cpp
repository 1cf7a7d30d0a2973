// The tracker's steps with a fake clock and fake devices: faults retried with a growing pause while the pass
// goes on with what still works, where the messages go, the deadline after LOS, and a stop mid-pass.

#include "track/tracker.h"

#include "support/station_directory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <sstream>
#include <thread>

namespace {

using station::test::StationDirectory;

// The clock jumps to the end of every wait; a stop, when set, comes when a wait reaches it.
class FakeClock final : public station::Clock, public tracker::StopControl {
public:
  explicit FakeClock(orbit::Instant start) : now_(start) {}
  station::ClockReading read() override { return {}; }
  double now() override { return now_.unixSeconds; }
  void sleepFor(int milliseconds) override { sleepUntil(now_.unixSeconds + milliseconds / 1000.0); }
  void sleepUntil(double instant) override {
    const orbit::Instant t{instant};
    if (stopAt_ && t >= *stopAt_) {
      now_ = std::max(now_, *stopAt_);
      stopped_ = true;
      return;
    }
    now_ = std::max(now_, t);
  }
  bool stopRequested() override { return stopped_; }
  void stopAt(orbit::Instant t) { stopAt_ = t; }

private:
  orbit::Instant now_;
  std::optional<orbit::Instant> stopAt_;
  bool stopped_ = false;
};

struct Sent {
  double t;
  tracker::Pointing position;
};

// How a fake rotator fails: not at all, its daemon not there, or the daemon there and the rotator behind it dead.
enum class RotatorFault { none, refusesConnection, errorReply };

class FakeRotator final : public tracker::Rotator {
public:
  FakeRotator(FakeClock& clock, RotatorFault fault) : clock_(clock), fault_(fault) {}
  tracker::DeviceError open() override {
    opens.push_back(clock_.now());
    if (fault_ == RotatorFault::refusesConnection)
      return "cannot open 127.0.0.1:4533: Connection refused";
    return std::nullopt;
  }
  tracker::RotatorLimits limits() const override { return limits_; }
  tracker::DeviceError position(tracker::Pointing& current) override {
    current = tracker::Pointing{0, 0};
    return std::nullopt;
  }
  tracker::DeviceError setPosition(tracker::Pointing target) override {
    if (fault_ == RotatorFault::errorReply || (failOnceAt && clock_.now() >= *failOnceAt)) {
      failOnceAt.reset();
      return "cannot set the position: Communication timed out";
    }
    sent.push_back(Sent{clock_.now(), target});
    return std::nullopt;
  }
  tracker::DeviceError option(const std::string&, std::string&) override { return std::nullopt; }
  void close() override {}

  std::vector<double> opens;
  std::vector<Sent> sent;
  tracker::RotatorLimits limits_{-180, 450, 0, 90};
  std::optional<double> failOnceAt; // one command from then on fails

private:
  FakeClock& clock_;
  RotatorFault fault_;
};

class FakeRadio final : public tracker::Radio {
public:
  tracker::DeviceError open() override { return std::nullopt; }
  tracker::DeviceError setMode(tracker::LinkRole, const std::string& mode) override {
    modes.push_back(mode);
    return std::nullopt;
  }
  tracker::DeviceError setFrequency(tracker::LinkRole role, double hz, double& held) override {
    (role == tracker::LinkRole::downlink ? downlinks : uplinks).push_back(hz);
    held = std::round(hz / 100.0) * 100.0; // a rig of 100 Hz steps
    return std::nullopt;
  }
  tracker::DeviceError read(tracker::LinkRole, double&, std::string&) override { return std::nullopt; }
  tracker::DeviceError option(const std::string&, std::string&) override { return std::nullopt; }
  std::string vfoRemark() const override { return {}; }
  void close() override {}

  std::vector<std::string> modes;
  std::vector<double> downlinks, uplinks;
};

// Hands out the fakes and keeps them for the test to look at.
class FakeDevices final : public tracker::Devices {
public:
  FakeDevices(FakeClock& clock, RotatorFault rotatorFault) : rotatorFault_(rotatorFault), clock_(clock) {}
  std::unique_ptr<tracker::Rotator> rotator(const tracker::DeviceSetting&) override {
    auto r = std::make_unique<FakeRotator>(clock_, rotatorFault_);
    r->limits_ = rotatorLimits;
    r->failOnceAt = rotatorFailsOnceAt;
    rotator_ = r.get();
    return r;
  }
  std::unique_ptr<tracker::Radio> radio(const tracker::DeviceSetting&, tracker::VfoChoice, bool) override {
    auto r = std::make_unique<FakeRadio>();
    radio_ = r.get();
    return r;
  }
  void check(tracker::DeviceKind, const tracker::DeviceSetting&) override {}
  std::string modelName(tracker::DeviceKind, int) override { return "fake"; }
  FakeRotator* rotator_ = nullptr;
  FakeRadio* radio_ = nullptr;
  tracker::RotatorLimits rotatorLimits{-180, 450, 0, 90};
  std::optional<double> rotatorFailsOnceAt;

private:
  RotatorFault rotatorFault_;
  FakeClock& clock_;
};

// The ISS-like set of the end-to-end tests and its pass over 50 N 69.27 E: AOS about 04:54:30, LOS 05:05:25.
void writeStation(const StationDirectory& station) {
  station.write("iss.tle", "1 25544U 98067A   26355.12500000  .00012000  00000-0  21000-3 0  9998\n"
                           "2 25544  51.6390 120.4000 0005200  60.0000 300.1000 15.50100000 99998\n");
  station.write("STATION.CFG", "site = 50 69.27 100\nelements = iss.tle\nsatellite = 25544 ISS\n"
                               "rotator = 2 127.0.0.1:4533\nrig = 2 127.0.0.1:4532\npark = 90 10\n"
                               "downlink ISS = 437.800 FM\nuplink ISS = 145.990 FM\n");
}

const orbit::Instant start = orbit::instantFromCalendar(2026, 12, 21, 4, 53, 20);

// A rotator whose daemon refuses the connection, and one whose daemon answers every command with an error.
TEST(TrackerFaults, RotatorThatNeverAnswersIsRetriedWithAGrowingPauseTheRadioGoesOn) {
  struct Case {
    RotatorFault fault;
    bool errorsToTerminal;
    std::string message;
  };
  for (const Case& c : {Case{RotatorFault::refusesConnection, false, "cannot open 127.0.0.1:4533: Connection refused"},
                        Case{RotatorFault::refusesConnection, true, "cannot open 127.0.0.1:4533: Connection refused"},
                        Case{RotatorFault::errorReply, false, "cannot set the position: Communication timed out"}}) {
    const bool errorsToTerminal = c.errorsToTerminal;
    StationDirectory station;
    writeStation(station);
    FakeClock clock(start);
    FakeDevices devices(clock, c.fault);
    std::ostringstream out, errors;
    tracker::Tracker tracker(tracker::TrackerOptions{"ISS", std::nullopt, false, station.path(), false, std::nullopt},
                             clock, clock, devices, tracker::TrackerOutput{out, errors, errorsToTerminal, nullptr});
    EXPECT_EQ(tracker.run(), 0);
    const orbit::Pass& pass = tracker.pass();
    ASSERT_NE(devices.rotator_, nullptr);
    ASSERT_NE(devices.radio_, nullptr);

    // Tried at the pre-position time, then after 1, 2, 4, 8, 16 and 30 seconds, until a minute after LOS.
    const std::vector<double>& opens = devices.rotator_->opens;
    ASSERT_GE(opens.size(), 10u);
    EXPECT_NEAR(opens.front(), (pass.aos - 60.0).unixSeconds, 1.0);
    const double pauses[] = {1, 2, 4, 8, 16, 30, 30};
    for (std::size_t i = 0; i < std::size(pauses); ++i)
      EXPECT_NEAR(opens[i + 1] - opens[i], pauses[i], 1.0) << "attempt " << i + 1;
    EXPECT_LE(opens.back(), (pass.los + 60.0).unixSeconds);
    EXPECT_GT(opens.back(), pass.los.unixSeconds);
    EXPECT_LE(orbit::Instant{clock.now()}, pass.los + 60.0);

    // The radio followed the whole pass: its modes once, the downlink and the uplink moving with the Doppler
    // shift, never asked again for the step it already holds.
    EXPECT_EQ(devices.radio_->modes, (std::vector<std::string>{"FM", "FM"}));
    const std::vector<double>& down = devices.radio_->downlinks;
    ASSERT_GT(down.size(), 20u);
    EXPECT_GT(down.front(), 437.8e6 + 9000);
    EXPECT_LT(down.back(), 437.8e6 - 9000);
    EXPECT_GT(devices.radio_->uplinks.size(), 20u);
    for (std::size_t i = 1; i < down.size(); ++i)
      EXPECT_GT(std::abs(down[i] - down[i - 1]), 10.0);

    const std::string log = station.read("TRACK.LOG");
    EXPECT_NE(log.find(" ISS rotator: " + c.message + "; trying again in 1 s\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("answers again"), std::string::npos) << log;
    EXPECT_NE(log.find("ISS AOS "), std::string::npos) << log;
    EXPECT_NE(log.find(" positions 0 frequencies " + std::to_string(down.size() + devices.radio_->uplinks.size()) +
                       " faults " + std::to_string(opens.size()) + " (first: rotator: " + c.message),
              std::string::npos)
        << log;
    // Standard error gets the faults unless it is the terminal the guard owns.
    if (errorsToTerminal)
      EXPECT_EQ(errors.str(), "");
    else
      EXPECT_EQ(errors.str().find("track: rotator: " + c.message + "; trying again in 1 s\n"), 0u) << errors.str();
    EXPECT_EQ(out.str(), "");
  }
}

// A rotator of -180..180 that fails once while it waits at its end stop for the part of the pass beyond it: when
// it answers again, the path chosen before AOS is kept and the antenna never swings round.
TEST(TrackerFaults, ARotatorBackMidPassKeepsThePathChosenBeforeAos) {
  for (const double failAfterAos : {150.0, 300.0, 450.0, 600.0}) {
    SCOPED_TRACE(failAfterAos);
    StationDirectory station;
    writeStation(station);
    FakeClock clock(start);
    FakeDevices devices(clock, RotatorFault::none);
    devices.rotatorLimits = tracker::RotatorLimits{-180, 180, 0, 90};
    devices.rotatorFailsOnceAt = (orbit::instantFromCalendar(2026, 12, 21, 4, 54, 30) + failAfterAos).unixSeconds;
    std::ostringstream out, errors;
    tracker::Tracker tracker(tracker::TrackerOptions{"ISS", std::nullopt, false, station.path(), false, std::nullopt},
                             clock, clock, devices, tracker::TrackerOutput{out, errors, false, nullptr});
    EXPECT_EQ(tracker.run(), 0);
    const std::vector<Sent>& sent = devices.rotator_->sent;
    ASSERT_GT(sent.size(), 10u);
    EXPECT_EQ(devices.rotator_->opens.size(), 2u);
    // From the first command of the pass to the last before the park, no turn longer than a few cycles' travel.
    for (std::size_t i = 2; i + 1 < sent.size(); ++i)
      EXPECT_LT(std::abs(sent[i].position.azimuth - sent[i - 1].position.azimuth), 30.0)
          << "at " << sent[i].t - sent[i - 1].t << " s: " << sent[i - 1].position.azimuth << " to "
          << sent[i].position.azimuth;
  }
}

TEST(TrackerFaults, StopMidPassParksOnceAndEnds) {
  StationDirectory station;
  writeStation(station);
  FakeClock clock(start);
  FakeDevices devices(clock, RotatorFault::none);
  std::ostringstream out, errors;
  tracker::Tracker tracker(tracker::TrackerOptions{"ISS", std::nullopt, false, station.path(), false, std::nullopt},
                           clock, clock, devices, tracker::TrackerOutput{out, errors, false, nullptr});
  clock.stopAt(orbit::instantFromCalendar(2026, 12, 21, 4, 57, 0));
  EXPECT_EQ(tracker.run(), 0);
  const std::vector<Sent>& sent = devices.rotator_->sent;
  ASSERT_GE(sent.size(), 5u);
  // The pre-position first, at the horizon; the park position last, sent at the stop.
  EXPECT_DOUBLE_EQ(sent.front().position.elevation, 0.0);
  EXPECT_DOUBLE_EQ(sent.back().position.azimuth, 90.0);
  EXPECT_DOUBLE_EQ(sent.back().position.elevation, 10.0);
  EXPECT_DOUBLE_EQ(sent.back().t, orbit::instantFromCalendar(2026, 12, 21, 4, 57, 0).unixSeconds);
  EXPECT_NE(station.read("TRACK.LOG").find("; stopped during the pass\n"), std::string::npos)
      << station.read("TRACK.LOG");
  EXPECT_EQ(errors.str(), "");
}

} // namespace

// The last resort: whatever hangs, the process ends at the instant given, with its line in the log.
TEST(TrackerFaults, TheWatchdogEndsAProcessThatHangs) {
  StationDirectory station;
  const std::string log = (station.path() / "TRACK.LOG").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    station::SystemClock clock;
    tracker::SystemStopControl stop(clock);
    stop.endAt(orbit::Instant{clock.now() + 0.5}, log, "ended by the watchdog\n");
    for (;;)
      pause(); // a device call that never returns
  }
  int status = -1;
  pid_t ended = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       ended == 0 && std::chrono::steady_clock::now() < deadline;) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "still running after 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(station.read("TRACK.LOG"), "ended by the watchdog\n");
}
