/*
 * Turns a frequency and a duration into timed square-wave sound on one of several interchangeable
 * outputs. SystemSpeaker keeps the schedule: it checks the values, sleeps until the previous tone
 * is over, fixes the new start and end on the steady clock and hands them to the output chosen
 * from the setting. The WAV output holds each tone back until its end is final and then renders it
 * on the calling thread. The sound card and PC speaker outputs each have a worker thread, sharing
 * state with the caller under a mutex, and must join it before they close their device.
 */
#include "console/tones.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/failure.h"

namespace station {

namespace {

using std::chrono::steady_clock;

constexpr int sampleRate = 44100;
constexpr int16_t amplitude = 8000;

// The sample number of `when`, counted from `origin`, so that back-to-back tones share their boundary sample.
int64_t samplePosition(SteadyTime origin, SteadyTime when) {
  // Rounding positions rather than lengths keeps errors from adding up: ten adjoining one-unit
  // tones of 2497.94 samples each end at sample 24979, where ten rounded lengths would give 24980.
  const std::chrono::duration<double> elapsed = when - origin;
  return std::llround(elapsed.count() * sampleRate);
}

// A square wave at `frequency` that starts high; the phase is carried exactly so the mean frequency is right.
class SquareWave {
public:
  explicit SquareWave(double frequency) : step_(frequency / sampleRate) {}
  int16_t next() {
    // `phase_` is the position within one period, in [0, 1). At 11025 Hz the step is 0.25, so the
    // phases 0 and 0.25 give high samples, 0.5 and 0.75 low ones, and then the phase is back at 0.
    const int16_t value = phase_ < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
    phase_ += step_;
    phase_ -= std::floor(phase_);
    return value;
  }

private:
  double step_;
  double phase_ = 0.0;
};

// Timing does not suffer here: SystemSpeaker works out and waits for tone ends itself, so a silent
// program runs at the same pace as a sounding one.
class SilentOutput final : public ToneOutput {
public:
  void play(double, SteadyTime, SteadyTime) override {}
  void stop(SteadyTime) override {}
};

// The file is made at the first tone, so a program that sounds nothing leaves an earlier recording alone (the
// whole station shares one SPEAKER setting). A path that cannot be written is told once on standard error.
class WavOutput final : public ToneOutput {
public:
  explicit WavOutput(const std::filesystem::path& path) : path_(path) {}
  // The last tone has no following play() to write it, so it is written here.
  ~WavOutput() override { finishTone(); }
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  void play(double frequency, SteadyTime start, SteadyTime end) override {
    // This must come before the silence is measured, because it moves `lastEnd_` to the end of the
    // previous tone, which stop() may have shortened.
    finishTone();
    if (!started_) {
      file_.open(path_, std::ios::binary | std::ios::trunc);
      if (!file_) {
        const int error = errno;
        std::cerr << program_invocation_short_name << ": SPEAKER=wav:" << path_.string()
                  << ": the file cannot be written (" << std::strerror(error) << "); the tones are not kept."
                  << std::endl;
      }
      // With no samples yet this reserves the 44 header bytes, so that the samples land behind
      // them.
      writeHeader();
      origin_ = start;
      lastEnd_ = start;
      // Set even when the open failed, so the message is not repeated and the open not retried;
      // writes to the failed stream then do nothing.
      started_ = true;
    }
    // Zero for the first tone, where both positions are the origin, and for a tone that starts
    // exactly where the last one ended.
    const int64_t silence = samplePosition(origin_, start) - samplePosition(origin_, lastEnd_);
    for (int64_t i = 0; i < silence; ++i) {
      writeSample(0);
    }
    // Only remembered for now, since stop() may still move the end and written samples are not
    // taken back.
    tone_ = Tone{frequency, start, end};
  }

  void stop(SteadyTime when) override {
    if (tone_ && when < tone_->end) {
      // An end before the start would make the sample count negative, so the earliest end is the
      // start, which leaves a tone of no samples.
      tone_->end = std::max(tone_->start, when);
    }
  }

private:
  struct Tone {
    double frequency;
    SteadyTime start;
    SteadyTime end;
  };

  // Writes the tone that was playing, now that its end is known, and keeps the header right for a reader that
  // looks at the file while the program still runs.
  void finishTone() {
    if (!tone_) {
      return;
    }
    SquareWave wave(tone_->frequency);
    const int64_t count = samplePosition(origin_, tone_->end) - samplePosition(origin_, tone_->start);
    for (int64_t i = 0; i < count; ++i) {
      writeSample(wave.next());
    }
    lastEnd_ = tone_->end;
    tone_.reset();
    writeHeader();
  }

  void writeSample(int16_t value) {
    // WAV samples are little-endian whatever the host's byte order: -8000 is E0C0h and is written
    // as C0h, E0h.
    const std::array<char, 2> bytes{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    file_.write(bytes.data(), bytes.size());
    ++samples_;
  }

  void writeHeader() {
    if (!file_) {
      return;
    }
    const auto dataBytes = static_cast<uint32_t>(samples_ * 2);
    std::string header;
    const auto add32 = [&header](uint32_t value) {
      for (int shift = 0; shift < 32; shift += 8) {
        header += static_cast<char>((value >> shift) & 0xFF);
      }
    };
    const auto add16 = [&header](uint16_t value) {
      header += static_cast<char>(value & 0xFF);
      header += static_cast<char>(value >> 8);
    };
    header += "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the 44 header bytes less 8 plus the
    // data: 4410 samples are 8820 data bytes and give 8856.
    add32(36 + dataBytes);
    header += "WAVEfmt ";
    add32(16);
    add16(1); // PCM
    add16(1); // mono
    add32(sampleRate);
    // Bytes per second, then bytes per sample frame and bits per sample; all three follow from
    // mono 16-bit samples and must change with them.
    add32(sampleRate * 2);
    add16(2);
    add16(16);
    header += "data";
    add32(dataBytes);
    file_.seekp(0);
    file_.write(header.data(), static_cast<std::streamsize>(header.size()));
    // Back to the end, or the next samples would overwrite the start of the file.
    file_.seekp(0, std::ios::end);
    file_.flush();
  }

  std::filesystem::path path_;
  std::ofstream file_;
  bool started_ = false;
  SteadyTime origin_{};
  SteadyTime lastEnd_{};
  std::optional<Tone> tone_;
  int64_t samples_ = 0;
};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Feeds the sound card from a thread of its own, so the program goes on while a tone plays.
class AlsaOutput final : public ToneOutput {
public:
  AlsaOutput() = default;
  ~AlsaOutput() override {
    // The worker exists only once open() has succeeded. It is joined before the device is closed
    // because it uses `pcm_` without the lock.
    if (worker_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        interrupt_ = true;
      }
      wake_.notify_all();
      worker_.join();
    }
    if (pcm_ != nullptr) {
      // Drops what is still buffered instead of playing it out, so destruction does not wait for a
      // tone to end.
      snd_pcm_drop(pcm_);
      snd_pcm_close(pcm_);
    }
  }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  void play(double frequency, SteadyTime start, SteadyTime end) override {
    if (!open()) {
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      // Only the length is kept: the card plays jobs in queue order, as soon as the worker reaches
      // them.
      jobs_.push_back(Job{frequency, samplePosition(start, end)});
    }
    wake_.notify_all();
  }

  void stop(SteadyTime) override {
    {
      const std::lock_guard lock(mutex_);
      jobs_.clear();
      interrupt_ = true;
    }
    wake_.notify_all();
  }

private:
  struct Job {
    double frequency;
    int64_t samples;
  };

  bool open() {
    // The device is tried once; a failure is remembered, and every later tone returns here without
    // another attempt.
    if (pcm_ != nullptr || failed_) {
      return pcm_ != nullptr;
    }
    // alsa-lib reports a missing card on standard error; the station stays silent instead.
    snd_lib_error_set_handler(ignoreAlsaError);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      failed_ = true;
      return false;
    }
    // Opening without blocking keeps a busy device from holding the program. Blocking mode is then
    // restored so that snd_pcm_writei() waits for room and paces the worker. The last parameter
    // asks for a latency of 100000 microseconds, a tenth of a second.
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sampleRate, 1, 100'000) < 0) {
      snd_pcm_close(pcm);
      failed_ = true;
      return false;
    }
    // Set before the thread starts, since run() reads it without the lock.
    pcm_ = pcm;
    worker_ = std::thread([this] { run(); });
    return true;
  }

  void run() {
    // 441 samples, 10 ms of sound: the worker looks for an interruption once per chunk.
    std::array<int16_t, sampleRate / 100> chunk{};
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || interrupt_ || !jobs_.empty(); });
      if (quit_) {
        return;
      }
      // Handled before the queue is read, so a tone queued just after stop() survives: the old
      // sound is dropped first, then the new job is played.
      if (interrupt_) {
        interrupt_ = false;
        lock.unlock();
        snd_pcm_drop(pcm_);
        // A dropped stream takes no more samples until it is prepared again.
        snd_pcm_prepare(pcm_);
        continue;
      }
      const Job job = jobs_.front();
      jobs_.pop_front();
      // Released while the tone is written, so play() and stop() need not wait for the sound card.
      lock.unlock();

      SquareWave wave(job.frequency);
      for (int64_t left = job.samples; left > 0;) {
        {
          const std::lock_guard check(mutex_);
          if (interrupt_ || quit_) {
            // Leaves only this tone; the flags stay set for the outer loop to act on.
            break;
          }
        }
        const auto count = static_cast<snd_pcm_uframes_t>(std::min<int64_t>(left, chunk.size()));
        for (snd_pcm_uframes_t i = 0; i < count; ++i) {
          chunk[i] = wave.next();
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm_, chunk.data(), count);
        if (written < 0) {
          // After a recovered underrun or suspend `left` is unchanged, so the lost chunk does not
          // shorten the tone. If recovery fails, this tone is given up and the worker goes on to
          // the next job.
          written = snd_pcm_recover(pcm_, static_cast<int>(written), 1);
          if (written < 0) {
            break;
          }
          continue;
        }
        left -= written;
      }
    }
  }

  snd_pcm_t* pcm_ = nullptr;
  bool failed_ = false;
  std::thread worker_;
  // Guards `jobs_`, `interrupt_` and `quit_`.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool interrupt_ = false;
  bool quit_ = false;
};

// The pcspkr driver plays a tone until told otherwise, so a thread of its own switches it off at the tone's end.
class PcSpeakerOutput final : public ToneOutput {
public:
  // Takes over `fd`; the destructor closes it after the worker has ended.
  explicit PcSpeakerOutput(int fd) : fd_(fd), worker_([this] { run(); }) {}
  ~PcSpeakerOutput() override {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
      // Switched off here because the worker leaves its loop on `quit_` without doing so.
      sound(0);
    }
    wake_.notify_all();
    worker_.join();
    ::close(fd_);
  }
  PcSpeakerOutput(const PcSpeakerOutput&) = delete;
  PcSpeakerOutput& operator=(const PcSpeakerOutput&) = delete;

  void play(double frequency, SteadyTime, SteadyTime end) override {
    {
      // Tone and end time change under one lock, so the worker cannot switch the new tone off at
      // the old one's end.
      const std::lock_guard lock(mutex_);
      sound(static_cast<int>(std::lround(frequency)));
      end_ = end;
      playing_ = true;
    }
    wake_.notify_all();
  }

  void stop(SteadyTime) override {
    const std::lock_guard lock(mutex_);
    sound(0);
    // The worker needs no wake-up: at the old end time it finds nothing playing and goes back to
    // waiting.
    playing_ = false;
  }

private:
  // Call with `mutex_` held, so that the device and `playing_` stay in step. A frequency of 0
  // switches the tone off.
  void sound(int frequency) const {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
  }

  // The lock is held except during the waits, and the state is examined afresh after each one, so
  // an early or spurious wake-up does no harm.
  void run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (!playing_) {
        wake_.wait(lock);
      } else if (steady_clock::now() >= end_) {
        sound(0);
        playing_ = false;
      } else {
        wake_.wait_until(lock, end_);
      }
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  SteadyTime end_{};
  bool playing_ = false;
  bool quit_ = false;
  std::thread worker_; // last: it starts once everything it uses is there
};

bool canPlayTones(int fd) {
  std::array<unsigned long, 1> kinds{};
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof kinds), kinds.data()) < 0) {
    return false;
  }
  // The kernel fills in one bit for each sound event the device supports; a device without the
  // tone bit is passed over.
  return (kinds[0] & (1UL << SND_TONE)) != 0;
}

} // namespace

void checkToneValues(double frequency, double duration) {
  // Written as negated range tests so that NaN, for which every comparison is false, is refused
  // too.
  if (!(frequency >= 37.0 && frequency <= 32767.0) || !(duration >= 0.0 && duration < 65536.0)) {
    fail(message::illegalFunctionCall);
  }
}

std::unique_ptr<ToneOutput> openSilentOutput() {
  return std::make_unique<SilentOutput>();
}

std::unique_ptr<ToneOutput> openWavOutput(std::string_view path) {
  return std::make_unique<WavOutput>(std::filesystem::path(std::string(path)));
}

std::unique_ptr<ToneOutput> openAlsaOutput() {
  return std::make_unique<AlsaOutput>();
}

std::unique_ptr<ToneOutput> openPcSpeakerOutput() {
  std::error_code error;
  std::vector<std::filesystem::path> candidates{"/dev/input/by-path/platform-pcspkr-event-spkr"};
  // With the error code given, an unreadable directory yields no entries instead of an exception,
  // leaving just the fixed path to try.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error)) {
    if (entry.path().filename().string().starts_with("event")) {
      candidates.push_back(entry.path());
    }
  }
  for (const auto& candidate : candidates) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    if (canPlayTones(fd)) {
      return std::make_unique<PcSpeakerOutput>(fd);
    }
    ::close(fd);
  }
  return openSilentOutput();
}

std::unique_ptr<ToneOutput> openToneOutput(std::string_view speakerSetting) {
  if (speakerSetting.empty() || speakerSetting == "auto") {
    return openAlsaOutput();
  }
  if (speakerSetting.starts_with("wav:")) {
    // Skips the four characters of the prefix: "wav:out.wav" gives "out.wav".
    return openWavOutput(speakerSetting.substr(4));
  }
  if (speakerSetting == "pcspkr") {
    return openPcSpeakerOutput();
  }
  return openSilentOutput(); // "none", and any value this station does not know
}

SystemSpeaker::SystemSpeaker(std::unique_ptr<ToneOutput> output) : output_(std::move(output)) {}

// Does not wait for a tone still playing: the sound card and PC speaker cut it off, while the WAV
// output writes it to its full planned end.
SystemSpeaker::~SystemSpeaker() = default;

void SystemSpeaker::waitForTone() {
  if (steady_clock::now() < toneEnd_) {
    std::this_thread::sleep_until(toneEnd_);
  }
}

// Returns while the new tone is still sounding; it blocks only for the one before it.
void SystemSpeaker::playTone(double frequency, double duration) {
  checkToneValues(frequency, duration);
  const SteadyTime now = steady_clock::now();
  // A duration of zero cuts off the tone that is playing, and does nothing when there is none.
  if (duration == 0.0) {
    if (now < toneEnd_) {
      output_->stop(now);
      toneEnd_ = now;
    }
    return;
  }
  // One after another: a tone that follows one still playing starts exactly where that one ends.
  SteadyTime start = now;
  if (now < toneEnd_) {
    std::this_thread::sleep_until(toneEnd_);
    // Taken from the schedule, not from the clock after the sleep, so late wake-ups do not open
    // gaps between tones.
    start = toneEnd_;
  }
  // A duration of 10 units, for example, lasts about 0.566 seconds.
  const std::chrono::duration<double> length(duration * toneUnitSeconds);
  toneEnd_ = start + std::chrono::duration_cast<steady_clock::duration>(length);
  output_->play(frequency, start, toneEnd_);
}

void SystemSpeaker::ringBell() {
  waitForTone();
  // Written straight to the descriptor, so the bell does not wait in a stream buffer.
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "\a", 1);
}

} // namespace station
