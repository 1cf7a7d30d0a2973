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

TEST(AzimuthPath, ChosenFromTheLimits) {
  struct Case {
    const char* what;
    std::vector<TrackPoint> track;
    RotatorLimits limits;
    bool flip;
    double current;
    bool flipped;
    double start, end;
    int swings;
  };
  const std::vector<TrackPoint> throughSouth = pass(290, -180, 60); // 290, 200, 110
  const std::vector<TrackPoint> throughNorth = pass(295, 145, 50);  // 295, 7.5, 80
  const Case cases[] = {
      {"through south, 0..360", throughSouth, zeroTo360, true, 0, false, 290, 110, 0},
      {"through north, 0..360: one swing", throughNorth, zeroTo360, false, 0, false, 295, 80, 1},
      {"through north, overlap, from 0: the turn below 0", throughNorth, withOverlap, false, 0, false, -65, 80, 0},
      {"through north, overlap, from 300: the turn above 360", throughNorth, withOverlap, false, 300, false, 295, 440,
       0},
      {"through north, 0..360 tilting: flipped", throughNorth, zeroTo360Tilting, true, 0, true, 115, 260, 0},
      {"through north, tilting, flip not allowed", throughNorth, zeroTo360Tilting, false, 0, false, 295, 80, 1},
      {"through north, flip allowed, no tilt", throughNorth, zeroTo360, true, 0, false, 295, 80, 1},
      {"through south, -180..180: one swing", throughSouth, southStop, false, 0, false, -70, 110, 1},
      {"through south, -180..180 tilting: flipped", throughSouth, southStopTilting, true, 0, true, 110, -70, 0},
  };
  for (const Case& c : cases) {
    const AzimuthPath path = tracker::planAzimuthPath(c.track, c.limits, c.flip, c.current);
    EXPECT_EQ(path.flipped, c.flipped) << c.what;
    EXPECT_NEAR(path.startAzimuth, c.start, 1e-6) << c.what;
    EXPECT_EQ(path.swings, c.swings) << c.what;
    if (c.swings == 0) {
      EXPECT_NEAR(path.endAzimuth, c.end, 1e-6) << c.what;
    }
    EXPECT_GE(path.lowestAzimuth, c.limits.minAzimuth) << c.what;
    EXPECT_LE(path.highestAzimuth, c.limits.maxAzimuth) << c.what;
    // Followed cycle by cycle as the tracker does, the path stays within the limits and swings as planned.
    double previous = path.startAzimuth;
    int swings = 0;
    for (const TrackPoint& p : c.track) {
      const Pointing next = tracker::pointOnPath(p.azimuthDeg, p.elevationDeg, path.flipped, previous, c.limits);
      EXPECT_GE(next.azimuth, c.limits.minAzimuth) << c.what;
      EXPECT_LE(next.azimuth, c.limits.maxAzimuth) << c.what;
      swings += std::abs(next.azimuth - previous) > 180.0;
      previous = next.azimuth;
    }
    EXPECT_EQ(swings, c.swings) << c.what;
    EXPECT_NEAR(previous, path.endAzimuth, 1e-6) << c.what;
  }
}

TEST(AzimuthPath, PointOnPathHoldsTheLimits) {
  // Below the horizon: the lowest elevation; flipped: over the top.
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(100, -3, false, 100, zeroTo360).elevation, 0.0);
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(100, 30, true, 280, zeroTo360Tilting).elevation, 150.0);
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(100, 30, true, 280, zeroTo360Tilting).azimuth, 280.0);
  // A flipped position on a rotator that cannot tilt stops at its top.
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(100, 30, true, 280, zeroTo360).elevation, 90.0);
  // A rotator of half a turn: the nearer end stop.
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(270, 10, false, 170, RotatorLimits{0, 180, 0, 90}).azimuth, 180.0);
  // Overlap: the turn nearest the previous position.
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(10, 10, false, 350, withOverlap).azimuth, 370.0);
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(350, 10, false, 10, withOverlap).azimuth, -10.0);
  EXPECT_DOUBLE_EQ(tracker::pointOnPath(10, 10, false, 350, zeroTo360).azimuth, 10.0);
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
