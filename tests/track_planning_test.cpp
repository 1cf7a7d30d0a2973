// The tracker's computing half: the azimuth path of a pass against the rotator's limits, the rotator position of
// each direction, the thresholds and the Doppler shift.

#include "track/planning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tracker::AzimuthPath;
using tracker::Pointing;
using tracker::RotatorLimits;
using tracker::TrackPoint;

// A pass of 600 s from one azimuth to another, turning `sweep` degrees (negative: through decreasing azimuth),
// its elevation rising to `highest` halfway.
std::vector<TrackPoint> pass(double fromAzimuth, double sweep, double highest) {
  std::vector<TrackPoint> points;
  for (int i = 0; i <= 600; ++i) {
    const double f = i / 600.0;
    points.push_back(TrackPoint{orbit::Instant{1000.0 + i}, std::fmod(fromAzimuth + sweep * f + 720.0, 360.0),
                                highest * std::sin(f * 3.141592653589793)});
  }
  return points;
}

constexpr RotatorLimits zeroTo360{0, 360, 0, 90};
constexpr RotatorLimits zeroTo360Tilting{0, 360, 0, 180};
constexpr RotatorLimits withOverlap{-180, 450, 0, 90};
constexpr RotatorLimits southStop{-180, 180, 0, 90};
constexpr RotatorLimits southStopTilting{-180, 180, 0, 180};

TEST(AzimuthPath, ChosenFromTheLimitsWithoutASwing) {
  struct Case {
    const char* what;
    std::vector<TrackPoint> track;
    RotatorLimits limits;
    bool flip;
    double current;
    bool flipped;
    double start, end;
    double waitSeconds; // at the end stop
    double waitAzimuth;
  };
  const std::vector<TrackPoint> throughSouth = pass(290, -180, 60); // 290, 200, 110
  const std::vector<TrackPoint> throughNorth = pass(295, 145, 50);  // 295, 7.5, 80
  // Across north 65 degrees before 0 and 80 after: the rotator waits at 0 for the first 269 s, then follows.
  const double beforeNorth = 600.0 * 65.0 / 145.0;
  const Case cases[] = {
      {"through south, 0..360", throughSouth, zeroTo360, true, 0, false, 290, 110, 0, 0},
      {"through north, 0..360: waits at 0 for the shorter part", throughNorth, zeroTo360, false, 0, false, 0, 80,
       beforeNorth, 0},
      {"through north, overlap, from 0: the turn below 0", throughNorth, withOverlap, false, 0, false, -65, 80, 0, 0},
      {"through north, overlap, from 300: the turn above 360", throughNorth, withOverlap, false, 300, false, 295, 440,
       0, 0},
      {"through north, 0..360 tilting: flipped", throughNorth, zeroTo360Tilting, true, 0, true, 115, 260, 0, 0},
      {"through north, tilting, flip not allowed", throughNorth, zeroTo360Tilting, false, 0, false, 0, 80, beforeNorth,
       0},
      {"through north, flip allowed, no tilt", throughNorth, zeroTo360, true, 0, false, 0, 80, beforeNorth, 0},
      // 110 degrees before the south stop and 70 after: it follows to -180 and waits there for the last 233 s.
      {"through south, -180..180: waits at the end", throughSouth, southStop, false, 0, false, -70, -180,
       600.0 * 70.0 / 180.0, -180},
      {"through south, -180..180 tilting: flipped", throughSouth, southStopTilting, true, 0, true, 110, -70, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AzimuthPath path = tracker::planAzimuthPath(c.track, c.limits, c.flip, c.current);
    EXPECT_EQ(path.flipped, c.flipped);
    EXPECT_NEAR(path.startAzimuth, c.start, 1e-6);
    EXPECT_NEAR(path.endAzimuth, c.end, 1e-6);
    EXPECT_NEAR(path.secondsWaiting, c.waitSeconds, 1.0);
    ASSERT_EQ(path.waits.size(), c.waitSeconds > 0 ? 1u : 0u);
    if (!path.waits.empty()) {
      EXPECT_EQ(path.waits[0].azimuth, c.waitAzimuth);
      EXPECT_NEAR(path.waits[0].to - path.waits[0].from, c.waitSeconds, 1.0);
    }
    EXPECT_GE(path.lowestAzimuth, c.limits.minAzimuth);
    EXPECT_LE(path.highestAzimuth, c.limits.maxAzimuth);
    // Followed cycle by cycle as the tracker does: within the limits, never more than the pass's own motion of a
    // cycle (a quarter of a degree here) from one position to the next, and at the stop while it waits.
    double unwrapped = path.startUnwrapped;
    Pointing previous{path.startAzimuth, 0.0};
    for (const TrackPoint& p : c.track) {
      const tracker::PathStep step =
          tracker::stepOnPath(p.azimuthDeg, p.elevationDeg, path.flipped, unwrapped, c.limits);
      EXPECT_GE(step.pointing.azimuth, c.limits.minAzimuth);
      EXPECT_LE(step.pointing.azimuth, c.limits.maxAzimuth);
      EXPECT_LE(std::abs(step.pointing.azimuth - previous.azimuth), 0.31) << p.t.unixSeconds;
      for (const tracker::EndStopWait& w : path.waits)
        if (p.t >= w.from && p.t <= w.to) {
          EXPECT_EQ(step.pointing.azimuth, w.azimuth);
        }
      unwrapped = step.unwrapped;
      previous = step.pointing;
    }
    EXPECT_NEAR(previous.azimuth, path.endAzimuth, 1e-6);
  }
}

TEST(AzimuthPath, PointingHoldsTheLimitsAndStaysNearTheSatellite) {
  constexpr double degree = 3.141592653589793 / 180.0;
  // Below the horizon: the lowest elevation; flipped: over the top.
  EXPECT_DOUBLE_EQ(tracker::pointingFor(100, -3, false, zeroTo360).elevation, 0.0);
  EXPECT_DOUBLE_EQ(tracker::pointingFor(280, 30, true, zeroTo360Tilting).elevation, 150.0);
  EXPECT_DOUBLE_EQ(tracker::pointingFor(280, 30, true, zeroTo360Tilting).azimuth, 280.0);
  // A flipped position on a rotator that cannot tilt stops at its top.
  EXPECT_DOUBLE_EQ(tracker::pointingFor(280, 30, true, zeroTo360).elevation, 90.0);
  // Beyond the end stop the azimuth stays there and the elevation is the nearest to the satellite on that azimuth:
  // higher as the satellite moves away, the zenith once it is more than 90 degrees of azimuth beyond.
  const Pointing near = tracker::pointingFor(200, 10, false, RotatorLimits{0, 180, 0, 90});
  EXPECT_DOUBLE_EQ(near.azimuth, 180.0);
  EXPECT_NEAR(near.elevation, std::atan(std::tan(10 * degree) / std::cos(20 * degree)) / degree, 1e-9);
  EXPECT_NEAR(tracker::pointingFor(400, 30, false, zeroTo360).elevation,
              std::atan(std::tan(30 * degree) / std::cos(40 * degree)) / degree, 1e-9);
  EXPECT_DOUBLE_EQ(tracker::pointingFor(480, 30, false, zeroTo360).elevation, 90.0);
  EXPECT_NEAR(tracker::pointingFor(480, 30, false, zeroTo360Tilting).elevation,
              180.0 - std::atan(std::tan(30 * degree) / std::cos(60 * degree)) / degree, 1e-9);
  // The azimuth continues the previous one: over north on a rotator with overlap, and held at the stop without.
  EXPECT_DOUBLE_EQ(tracker::stepOnPath(10, 10, false, 350, withOverlap).pointing.azimuth, 370.0);
  EXPECT_DOUBLE_EQ(tracker::stepOnPath(350, 10, false, 10, withOverlap).pointing.azimuth, -10.0);
  const tracker::PathStep held = tracker::stepOnPath(10, 10, false, 350, zeroTo360);
  EXPECT_DOUBLE_EQ(held.unwrapped, 370.0);
  EXPECT_DOUBLE_EQ(held.pointing.azimuth, 360.0);
}

TEST(PrePosition, TheTurnStartsEarlyEnoughForTheRotatorsSpeed) {
  const struct {
    const char* what;
    Pointing from, to;
    double speed, prePosition, lead;
  } cases[] = {
      {"a short turn: the pre-position time", {0, 0}, {90, 0}, 6, 60, 60},
      {"most of a turn at 6 deg/s: its time and a cycle", {0, 0}, {357, 0}, 6, 60, 59.5 + 1},
      {"a slow rotator", {100, 0}, {10, 5}, 1, 60, 90 + 1},
      {"the elevation the longer axis", {0, 0}, {10, 90}, 1, 60, 90 + 1},
      {"no pre-position time", {0, 0}, {30, 0}, 6, 0, 5 + 1},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(tracker::prePositionLead(c.prePosition, tracker::turnSeconds(c.from, c.to, c.speed), 1.0), c.lead, 1e-9)
        << c.what;
  }
}

TEST(Thresholds, PositionsAndFrequencies) {
  EXPECT_TRUE(tracker::positionNeedsSending(std::nullopt, Pointing{10, 10}, 2));
  EXPECT_FALSE(tracker::positionNeedsSending(Pointing{10, 10}, Pointing{12, 8}, 2));
  EXPECT_TRUE(tracker::positionNeedsSending(Pointing{10, 10}, Pointing{12.01, 10}, 2));
  EXPECT_TRUE(tracker::positionNeedsSending(Pointing{10, 10}, Pointing{10, 7.9}, 2));

  EXPECT_TRUE(tracker::frequencyNeedsSending(std::nullopt, std::nullopt, 437e6, 10));
  EXPECT_FALSE(tracker::frequencyNeedsSending(437e6, 437e6, 437e6 + 10, 10));
  EXPECT_TRUE(tracker::frequencyNeedsSending(437e6, 437e6, 437e6 - 11, 10));
  // A rig of 100 Hz steps holds 437 810 200 when asked for 437 810 222: it is not asked again for the same step,
  // only once the wanted frequency has moved on.
  EXPECT_FALSE(tracker::frequencyNeedsSending(437810200.0, 437810222.0, 437810230.0, 10));
  EXPECT_TRUE(tracker::frequencyNeedsSending(437810200.0, 437810222.0, 437810300.0, 10));
}

TEST(Doppler, ReceiveAndTransmitFrequencies) {
  // Approaching at 7 km/s, 437.8 MHz is heard 10 222.4 Hz higher; 145.99 MHz must be sent 3 408.7 Hz lower.
  EXPECT_NEAR(tracker::receiveFrequency(437.8e6, -7.0), 437810222.41, 0.05);
  EXPECT_NEAR(tracker::transmitFrequency(145.99e6, -7.0), 145986591.21, 0.05);
  // Moving away: the other way round.
  EXPECT_NEAR(tracker::receiveFrequency(437.8e6, 7.0), 437789777.59, 0.05);
  EXPECT_NEAR(tracker::transmitFrequency(145.99e6, 7.0), 145993408.79, 0.05);
}

} // namespace
