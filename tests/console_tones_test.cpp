/*
 * Plays tones through SystemSpeaker and checks their pitch, length, order and the refusal of
 * values out of range. The WAV tests play into a file inside an inner block, so the speaker is
 * gone before readWav takes the samples back. The other tests time the calls with steady_clock or
 * look for failures instead. Their timing bounds rest on one rule: playTone returns as its tone
 * starts, and a later tone or the bell waits for that tone to end.
 */
#include "console/tones.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "runtime/failure.h"
#include "support/station_directory.h"

namespace station {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr double sampleRate = 44100.0;

std::vector<int16_t> readWav(const std::string& bytes) {
  EXPECT_GE(bytes.size(), 44U);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  // The casts keep bytes of 0x80 and above from being sign-extended, and the shift binds before
  // the or: bytes 44 AC give 0x44 | 0xAC00, which is 44100.
  const auto u16 = [&bytes](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  EXPECT_EQ(u16(20), 1U);     // PCM
  EXPECT_EQ(u16(22), 1U);     // mono
  EXPECT_EQ(u16(24), 44100U); // rate (low half; the high half is 0)
  EXPECT_EQ(u16(34), 16U);    // bits
  const std::size_t dataBytes = u16(40) | static_cast<std::size_t>(u16(42)) << 16;
  EXPECT_EQ(dataBytes, bytes.size() - 44);
  std::vector<int16_t> samples;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<int16_t>(u16(at)));
  }
  return samples;
}

struct Segment {
  double frequency;
  double seconds;
};

// Runs of rising edges at a steady spacing: one per tone.
std::vector<Segment> toneSegments(const std::vector<int16_t>& samples) {
  std::vector<std::size_t> edges;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] <= 0 && samples[i] > 0) {
      edges.push_back(i);
    }
  }
  std::vector<Segment> segments;
  std::size_t first = 0;
  for (std::size_t i = 1; i <= edges.size(); ++i) {
    const auto period = [&edges](std::size_t at) { return static_cast<double>(edges[at] - edges[at - 1]); };
    // A run ends at the last edge, or where a period differs from the one before by more than 2.5
    // samples. Tones of 1200, 1600 and 2000 Hz have periods of 36.75, 27.6 and 22.05 samples, so a
    // change of tone is at least 5.5, while rounding to whole samples shifts a period by about
    // one. The guard on first keeps both periods inside the current run.
    const bool ends = i == edges.size() || (i >= first + 2 && std::abs(period(i) - period(i - 1)) > 2.5);
    if (ends) {
      // The edges of a run span one cycle less than the tone, so the mean period is added back.
      // With 13 edges over 441 samples, 12 cycles give 1200 Hz and (441 + 36.75) / 44100 = 0.0108
      // seconds.
      const double span = static_cast<double>(edges[i - 1] - edges[first]);
      const double cycles = static_cast<double>(i - 1 - first);
      if (cycles > 0) {
        segments.push_back({cycles * sampleRate / span, (span + span / cycles) / sampleRate});
      }
      first = i;
    }
  }
  return segments;
}

TEST(ConsoleTonesTest, TonesInAWavFileComeBackToBackAtTheirFrequencies) {
  test::StationDirectory directory;
  const std::string path = directory.file("alert.wav").string();
  {
    SystemSpeaker speaker(openToneOutput("wav:" + path));
    for (int round = 0; round < 3; ++round) {
      for (const double frequency : {1200.0, 1600.0, 2000.0}) {
        speaker.playTone(frequency, 3);
      }
    }
    speaker.waitForTone();
  }
  const std::vector<int16_t> samples = readWav(directory.read("alert.wav"));
  // Nine tones of three units each; 2 ms of slack for the whole file leaves no room for pauses
  // between them.
  EXPECT_NEAR(static_cast<double>(samples.size()) / sampleRate, 9 * 3 * toneUnitSeconds, 0.002);

  const std::vector<Segment> segments = toneSegments(samples);
  ASSERT_EQ(segments.size(), 9U);
  const double wanted[] = {1200, 1600, 2000};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(segments[i].frequency, wanted[i % 3], wanted[i % 3] * 0.02);
    EXPECT_NEAR(segments[i].seconds, 0.170, 0.005);
  }
}

TEST(ConsoleTonesTest, SilenceBetweenTonesIsWrittenAsItPassed) {
  test::StationDirectory directory;
  {
    SystemSpeaker speaker(openWavOutput(directory.file("gap.wav").string()));
    speaker.playTone(1000, 1);
    speaker.waitForTone();
    const auto resume = steady_clock::now() + milliseconds(100);
    while (steady_clock::now() < resume) {
      std::this_thread::sleep_until(resume);
    }
    speaker.playTone(1000, 1);
  }
  const std::vector<int16_t> samples = readWav(directory.read("gap.wav"));
  std::size_t longestSilence = 0;
  for (std::size_t i = 0, run = 0; i < samples.size(); ++i) {
    run = samples[i] == 0 ? run + 1 : 0;
    longestSilence = std::max(longestSilence, run);
  }
  EXPECT_GE(static_cast<double>(longestSilence) / sampleRate, 0.100);
  EXPECT_LT(static_cast<double>(longestSilence) / sampleRate, 0.5);
}

TEST(ConsoleTonesTest, ASecondToneWaitsForTheFirstAndADurationOfZeroStopsIt) {
  SystemSpeaker speaker(openToneOutput("none"));
  const auto start = steady_clock::now();
  speaker.playTone(800, 3);
  EXPECT_LT(steady_clock::now() - start, milliseconds(100)); // returns as the tone starts
  speaker.playTone(900, 1);
  EXPECT_GE(steady_clock::now() - start, milliseconds(169)); // waited for three units

  speaker.playTone(700, 1000); // about a minute
  const auto stopAt = steady_clock::now();
  // Without this stop the next tone would wait out the 1000 units.
  speaker.playTone(700, 0);
  speaker.playTone(600, 1);
  EXPECT_LT(steady_clock::now() - stopAt, milliseconds(1000));
}

TEST(ConsoleTonesTest, BellWaitsForTheToneThenWritesTheBellCharacter) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int savedOutput = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  const auto start = steady_clock::now();
  {
    SystemSpeaker speaker(openToneOutput("none"));
    speaker.playTone(1000, 2);
    speaker.ringBell();
  }
  const auto elapsed = steady_clock::now() - start;
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  // Standard output is already restored, so this is the last write end. Once it is closed, reading
  // an empty pipe returns 0 instead of blocking.
  close(fds[1]);
  std::string written(16, '\0');
  written.resize(static_cast<std::size_t>(std::max<ssize_t>(read(fds[0], written.data(), written.size()), 0)));
  close(fds[0]);
  EXPECT_EQ(written, "\a");
  EXPECT_GE(elapsed, milliseconds(113));
}

TEST(ConsoleTonesTest, ValuesOutOfRangeAreIllegalFunctionCalls) {
  SystemSpeaker speaker(openToneOutput("none"));
  struct Case {
    double frequency;
    double duration;
    bool legal;
  };
  // The legal cases sit on the bounds 37 and 32767, the illegal ones just past a bound. NaN needs
  // its own case because it compares false with both bounds.
  const Case cases[] = {
      {37, 0, true},       {32767, 0, true},         {440, 0.5, true},
      {36.9, 1, false},    {32768, 1, false},        {440, -0.1, false},
      {440, 65536, false}, {std::nan(""), 1, false}, {440, std::numeric_limits<double>::infinity(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frequency) + " " + std::to_string(c.duration));
    if (c.legal) {
      EXPECT_NO_THROW(speaker.playTone(c.frequency, c.duration));
      speaker.playTone(c.frequency, 0);
    } else {
      EXPECT_THROW(speaker.playTone(c.frequency, c.duration), Failure);
    }
  }
  // The longest legal duration is only checked, not played: at about 57 ms a unit it would last
  // around an hour.
  EXPECT_NO_THROW(checkToneValues(100, 65535.99));
}

TEST(ConsoleTonesTest, AnUnusableSoundOutputIsSilenceNotAFailure) {
  // A WAV path that cannot be written, and the sound card where the machine may have none.
  SystemSpeaker wav(openToneOutput("wav:/nonexistent-directory/x.wav"));
  EXPECT_NO_THROW(wav.playTone(440, 0.1));
  SystemSpeaker other(openToneOutput("something else"));
  EXPECT_NO_THROW(other.playTone(440, 0.1));
}

} // namespace
} // namespace station
