#pragma once
// The speaker: square-wave tones one after another by the clock, and the console bell. SPEAKER picks where the
// sound goes: unset or "auto" (the sound card when it opens), "none", "wav:PATH", "pcspkr".

#include <chrono>
#include <memory>
#include <string_view>

#include "console/console.h"

namespace station {

// One tone unit: 33 periods of a 582.6 Hz timer.
inline constexpr double toneUnitSeconds = 33.0 / 582.6;

// A frequency outside 37-32767 Hz or a duration outside 0 to 65535.99... units is "Illegal function call".
void checkToneValues(double frequency, double duration);

using SteadyTime = std::chrono::steady_clock::time_point;

// Where the sound of a tone goes. Called in the order the tones play; `start` times never go back.
class ToneOutput {
public:
  virtual ~ToneOutput() = default;
  virtual void play(double frequency, SteadyTime start, SteadyTime end) = 0;
  // The tone that is playing ends at `when` (no later than its own end).
  virtual void stop(SteadyTime when) = 0;
};

// Nowhere. Also what "auto" falls back to when the sound card cannot be opened.
std::unique_ptr<ToneOutput> openSilentOutput();
// A mono 16-bit 44100 Hz WAV file holding every tone in order with the silence between them as it passed.
// A file that cannot be written gives silence.
std::unique_ptr<ToneOutput> openWavOutput(std::string_view path);
// The sound card's default PCM device through ALSA, opened at the first tone; silence when it cannot be.
std::unique_ptr<ToneOutput> openAlsaOutput();
// The PC speaker through the Linux input device of the pcspkr driver; silence where there is none.
std::unique_ptr<ToneOutput> openPcSpeakerOutput();
// The output the SPEAKER value names (empty: unset).
std::unique_ptr<ToneOutput> openToneOutput(std::string_view speakerSetting);

class SystemSpeaker final : public Speaker {
public:
  explicit SystemSpeaker(std::unique_ptr<ToneOutput> output);
  ~SystemSpeaker() override;
  void playTone(double frequency, double duration) override;
  // Waits for the tone to end, then writes the bell character to standard output.
  void ringBell() override;
  // Waits until the tone that is playing has ended.
  void waitForTone();

private:
  std::unique_ptr<ToneOutput> output_;
  SteadyTime toneEnd_{};
};

} // namespace station
