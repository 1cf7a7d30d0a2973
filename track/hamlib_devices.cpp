// The rotator and the radio through Hamlib: any model by its number, on a serial device or, with the network
// model 2, through a running rotctld or rigctld at HOST:PORT.

#include "track/devices.h"

#include <hamlib/rig.h>
#include <hamlib/rotator.h>

#include <cmath>
#include <string>

namespace tracker {

namespace {

std::string hamlibMessage(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "Hamlib error " + std::to_string(code) : text;
}

// Hamlib's own tokens for the device's path, speed and how long it waits for an answer.
template <typename Handle, typename Lookup, typename Set>
DeviceError configure(Handle* handle, Lookup lookup, Set set, const char* pathToken, const DeviceSetting& setting) {
  auto put = [&](const char* name, const std::string& value) -> DeviceError {
    const token_t token = lookup(handle, name);
    if (token == RIG_CONF_END)
      return std::string("Hamlib knows no setting ") + name;
    const int rc = set(handle, token, value.c_str());
    if (rc != RIG_OK)
      return std::string(name) + " \"" + value + "\": " + hamlibMessage(rc);
    return std::nullopt;
  };
  if (DeviceError e = put(pathToken, setting.device))
    return e;
  if (setting.speed > 0) {
    if (DeviceError e = put("serial_speed", std::to_string(setting.speed)))
      return e;
  }
  // A device that does not answer is given up after two seconds, without retries, so that the cycle and a stop
  // stay prompt (the tracker itself tries again, with a growing pause).
  if (DeviceError e = put("timeout", "2000"))
    return e;
  return put("retry", "0");
}

class HamlibRotator final : public Rotator {
public:
  explicit HamlibRotator(const DeviceSetting& setting) : setting_(setting) {}
  ~HamlibRotator() override { close(); }

  DeviceError open() override {
    close();
    rot_ = rot_init(setting_.model);
    if (rot_ == nullptr)
      return "Hamlib has no rotator model " + std::to_string(setting_.model);
    DeviceError e = configure(rot_, rot_token_lookup, rot_set_conf, "rot_pathname", setting_);
    if (!e) {
      const int rc = rot_open(rot_);
      if (rc != RIG_OK)
        e = "cannot open " + setting_.device + ": " + hamlibMessage(rc);
    }
    if (e) {
      rot_cleanup(rot_);
      rot_ = nullptr;
      return e;
    }
    opened_ = true;
    const rot_state& s = rot_->state;
    limits_ = RotatorLimits{s.min_az, s.max_az, s.min_el, s.max_el};
    return std::nullopt;
  }

  RotatorLimits limits() const override { return limits_; }

  DeviceError position(Pointing& current) override {
    if (rot_ == nullptr)
      return "not open";
    azimuth_t az = 0;
    elevation_t el = 0;
    const int rc = rot_get_position(rot_, &az, &el);
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    current = Pointing{az, el};
    return std::nullopt;
  }

  DeviceError setPosition(Pointing target) override {
    if (rot_ == nullptr)
      return "not open";
    const int rc =
        rot_set_position(rot_, static_cast<azimuth_t>(target.azimuth), static_cast<elevation_t>(target.elevation));
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    return std::nullopt;
  }

  void close() override {
    if (rot_ == nullptr)
      return;
    if (opened_)
      rot_close(rot_);
    rot_cleanup(rot_);
    rot_ = nullptr;
    opened_ = false;
  }

private:
  DeviceSetting setting_;
  ROT* rot_ = nullptr;
  bool opened_ = false;
  RotatorLimits limits_;
};

class HamlibRadio final : public Radio {
public:
  HamlibRadio(const DeviceSetting& setting, VfoChoice vfo, bool withUplink)
      : setting_(setting), vfo_(vfo), withUplink_(withUplink) {}
  ~HamlibRadio() override { close(); }

  DeviceError open() override {
    close();
    rig_ = rig_init(setting_.model);
    if (rig_ == nullptr)
      return "Hamlib has no rig model " + std::to_string(setting_.model);
    DeviceError e = configure(rig_, rig_token_lookup, rig_set_conf, "rig_pathname", setting_);
    if (!e) {
      const int rc = rig_open(rig_);
      if (rc != RIG_OK)
        e = "cannot open " + setting_.device + ": " + hamlibMessage(rc);
      else
        opened_ = true;
    }
    if (!e) {
      // What the rig holds is read from the rig itself, never from Hamlib's memory of what it was told.
      rig_set_cache_timeout_ms(rig_, HAMLIB_CACHE_ALL, 0);
      if (withUplink_ && vfo_ != VfoChoice::mainSub) {
        const vfo_t rx = vfo_ == VfoChoice::aB ? RIG_VFO_A : RIG_VFO_CURR;
        const vfo_t tx = vfo_ == VfoChoice::aB ? RIG_VFO_B : RIG_VFO_TX;
        const int rc = rig_set_split_vfo(rig_, rx, RIG_SPLIT_ON, tx);
        if (rc != RIG_OK)
          e = "split: " + hamlibMessage(rc);
      }
    }
    if (e) {
      close();
      return e;
    }
    return std::nullopt;
  }

  DeviceError setMode(LinkRole role, const std::string& mode) override {
    if (rig_ == nullptr)
      return "not open";
    const rmode_t m = rig_parse_mode(mode.c_str());
    if (m == RIG_MODE_NONE)
      return "Hamlib knows no mode " + mode;
    const int rc = splitUplink(role) ? rig_set_split_mode(rig_, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL)
                                     : rig_set_mode(rig_, vfoOf(role), m, RIG_PASSBAND_NORMAL);
    if (rc != RIG_OK)
      return "mode " + mode + ": " + hamlibMessage(rc);
    return std::nullopt;
  }

  DeviceError setFrequency(LinkRole role, double hz, double& held) override {
    if (rig_ == nullptr)
      return "not open";
    const freq_t f = std::round(hz);
    freq_t back = 0;
    int rc = splitUplink(role) ? rig_set_split_freq(rig_, RIG_VFO_CURR, f) : rig_set_freq(rig_, vfoOf(role), f);
    if (rc == RIG_OK)
      rc = splitUplink(role) ? rig_get_split_freq(rig_, RIG_VFO_CURR, &back) : rig_get_freq(rig_, vfoOf(role), &back);
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    held = back;
    return std::nullopt;
  }

  void close() override {
    if (rig_ == nullptr)
      return;
    if (opened_)
      rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
    opened_ = false;
  }

private:
  bool splitUplink(LinkRole role) const { return role == LinkRole::uplink && vfo_ == VfoChoice::none; }
  vfo_t vfoOf(LinkRole role) const {
    switch (vfo_) {
    case VfoChoice::mainSub:
      return role == LinkRole::downlink ? RIG_VFO_MAIN : RIG_VFO_SUB;
    case VfoChoice::aB:
      return role == LinkRole::downlink ? RIG_VFO_A : RIG_VFO_B;
    case VfoChoice::none:
      break;
    }
    return RIG_VFO_CURR;
  }

  DeviceSetting setting_;
  VfoChoice vfo_;
  bool withUplink_;
  RIG* rig_ = nullptr;
  bool opened_ = false;
};

} // namespace

HamlibDevices::HamlibDevices() {
  // Hamlib's own tracing would write to the terminal that the guard owns.
  rig_set_debug(RIG_DEBUG_NONE);
}

std::unique_ptr<Rotator> HamlibDevices::rotator(const DeviceSetting& setting) {
  return std::make_unique<HamlibRotator>(setting);
}

std::unique_ptr<Radio> HamlibDevices::radio(const DeviceSetting& setting, VfoChoice vfo, bool withUplink) {
  return std::make_unique<HamlibRadio>(setting, vfo, withUplink);
}

} // namespace tracker
