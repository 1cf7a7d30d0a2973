// The rotator and the radio through Hamlib: any model by its number, on a serial device or, with the network
// model 2, through a running rotctld or rigctld at HOST:PORT.

#include "track/devices.h"

#include "runtime/failure.h"

#include <hamlib/rig.h>
#include <hamlib/rotator.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace tracker {

namespace {

// Hamlib's text for an error code, without the line end and spaces at its end, so that it fits
// inside a one-line message. If nothing is left, the number stands in, as in "Hamlib error -5".
std::string hamlibMessage(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "Hamlib error " + std::to_string(code) : text;
}

// Hamlib's calls for one kind of device, so that a rotator and a rig are configured alike.
struct RotatorCalls {
  using Handle = ROT;
  static constexpr const char* pathToken = "rot_pathname";
  static Handle* init(int model) { return rot_init(model); }
  static void cleanup(Handle* h) { rot_cleanup(h); }
  static token_t lookup(Handle* h, const char* name) { return rot_token_lookup(h, name); }
  static int set(Handle* h, token_t t, const char* v) { return rot_set_conf(h, t, v); }
  static int get(Handle* h, token_t t, char* v, int size) { return rot_get_conf2(h, t, v, size); }
  static std::string name(const Handle* h) {
    return "model " + std::to_string(h->caps->rot_model) + " (" + h->caps->mfg_name + " " + h->caps->model_name + ")";
  }
};
// The same member names as in RotatorCalls: configure, readOption and checkModel are written once
// against these names, so a member added to one struct for them is needed in the other too.
struct RigCalls {
  using Handle = RIG;
  static constexpr const char* pathToken = "rig_pathname";
  static Handle* init(int model) { return rig_init(model); }
  static void cleanup(Handle* h) { rig_cleanup(h); }
  static token_t lookup(Handle* h, const char* name) { return rig_token_lookup(h, name); }
  static int set(Handle* h, token_t t, const char* v) { return rig_set_conf(h, t, v); }
  static int get(Handle* h, token_t t, char* v, int size) { return rig_get_conf2(h, t, v, size); }
  static std::string name(const Handle* h) {
    return "model " + std::to_string(h->caps->rig_model) + " (" + h->caps->mfg_name + " " + h->caps->model_name + ")";
  }
};

// What went wrong configuring a device, and whether it was one of the operator's options.
struct ConfigureError {
  std::string message;
  // Tells checkModel which place in the settings to name: that of the options or that of the
  // device itself.
  bool inOptions = false;
};

// The device's path and speed, how long it waits for an answer, then the operator's options, which may change
// any of these.
template <typename Calls>
std::optional<ConfigureError> configure(typename Calls::Handle* handle, const DeviceSetting& setting) {
  // Sets one parameter by name and gives back nothing when it worked. RIG_CONF_END from the lookup
  // means that the model has no parameter of that name, which is told apart from a value that the
  // model refuses.
  auto put = [&](const std::string& name, const std::string& value) -> std::optional<std::string> {
    const token_t token = Calls::lookup(handle, name.c_str());
    if (token == RIG_CONF_END)
      return "Hamlib's " + Calls::name(handle) + " takes no option \"" + name + "\"";
    const int rc = Calls::set(handle, token, value.c_str());
    if (rc != RIG_OK)
      return name + "=" + value + ": " + hamlibMessage(rc);
    return std::nullopt;
  };
  if (auto e = put(Calls::pathToken, setting.device))
    return ConfigureError{*e};
  // A speed of 0 stands for none given: the model's own default stays.
  if (setting.speed > 0) {
    if (auto e = put("serial_speed", std::to_string(setting.speed)))
      return ConfigureError{*e};
  }
  // A device that does not answer is given up after two seconds, without retries, so that the cycle and a stop
  // stay prompt (the tracker itself tries again, with a growing pause).
  if (auto e = put("timeout", "2000"))
    return ConfigureError{*e};
  if (auto e = put("retry", "0"))
    return ConfigureError{*e};
  // These come last so that they win over the values above: an option "timeout" of 5000 replaces
  // the 2000. The first one that fails ends the configuration.
  for (const station::DeviceOption& o : setting.options.options) {
    if (auto e = put(o.name, o.value))
      return ConfigureError{*e, true};
  }
  return std::nullopt;
}

// Reads a parameter back from a live handle as text, at most 255 characters. On an error the
// caller's value stays as it was.
template <typename Calls>
DeviceError readOption(typename Calls::Handle* handle, const std::string& name, std::string& value) {
  if (handle == nullptr)
    return "not open";
  const token_t token = Calls::lookup(handle, name.c_str());
  if (token == RIG_CONF_END)
    return "no option " + name;
  char text[256] = {};
  const int rc = Calls::get(handle, token, text, sizeof text);
  if (rc != RIG_OK)
    return name + ": " + hamlibMessage(rc);
  value = text;
  return std::nullopt;
}

// Owns one ROT handle, which is null whenever the rotator is not open; the other calls test for
// that and answer "not open". The settings are kept as a copy, so open can build a fresh handle as
// often as it is called.
class HamlibRotator final : public Rotator {
public:
  explicit HamlibRotator(const DeviceSetting& setting) : setting_(setting) {}
  ~HamlibRotator() override { close(); }

  DeviceError open() override {
    // A handle left from before a fault is released first; overwriting the pointer would leak it.
    close();
    rot_ = rot_init(setting_.model);
    if (rot_ == nullptr)
      return "Hamlib has no rotator model " + std::to_string(setting_.model);
    DeviceError e;
    if (const auto c = configure<RotatorCalls>(rot_, setting_))
      e = c->message;
    if (!e) {
      const int rc = rot_open(rot_);
      if (rc != RIG_OK)
        e = "cannot open " + setting_.device + ": " + hamlibMessage(rc);
    }
    // One way out for a failed configuration and a failed rot_open. The connection was not opened,
    // so the handle is only cleaned up, without rot_close; the null pointer then marks the rotator
    // as not open.
    if (e) {
      rot_cleanup(rot_);
      rot_ = nullptr;
      return e;
    }
    opened_ = true;
    // The travel is read after rot_open, when the options and the opening have had their say. It
    // is a copy, so limits() still answers after close().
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
    // Written only on success, so after an error the caller keeps the last position it had.
    current = Pointing{az, el};
    return std::nullopt;
  }

  DeviceError setPosition(Pointing target) override {
    if (rot_ == nullptr)
      return "not open";
    // Hamlib's angle types are single precision, hence the casts. Success means that the command
    // was accepted, not that the antenna has arrived; position tells where it is.
    const int rc =
        rot_set_position(rot_, static_cast<azimuth_t>(target.azimuth), static_cast<elevation_t>(target.elevation));
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    return std::nullopt;
  }

  DeviceError option(const std::string& name, std::string& value) override {
    return readOption<RotatorCalls>(rot_, name, value);
  }

  // May be called at any time and more than once: by the tracker, by open and by the destructor.
  // The null pointer makes a second call do nothing.
  void close() override {
    if (rot_ == nullptr)
      return;
    // An initialised handle needs rot_cleanup in any case, but rot_close only if rot_open
    // succeeded.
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

// Owns one RIG handle, null while closed. The uplink is reached in one of three ways: through
// Hamlib's split calls when no VFOs are chosen, by naming its VFO in the command, or by selecting
// that VFO first. vfo_ and the finding of open, selectVfos_, decide between them.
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
    DeviceError e;
    if (const auto c = configure<RigCalls>(rig_, setting_))
      e = c->message;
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
      // Must come after the cache is turned off, since it compares frequencies read back from the
      // rig, and before any use of onVfo, which relies on its finding.
      e = findHowVfosAreReached();
    }
    // Split is switched on only for a station with an uplink. With A and B the rig receives on A
    // and transmits on B; with no VFOs chosen it receives on the current one and Hamlib's TX VFO
    // transmits. Main and sub are addressed directly, without split.
    if (!e && withUplink_ && vfo_ != VfoChoice::mainSub) {
      const vfo_t rx = vfo_ == VfoChoice::aB ? RIG_VFO_A : RIG_VFO_CURR;
      const vfo_t tx = vfo_ == VfoChoice::aB ? RIG_VFO_B : RIG_VFO_TX;
      const int rc = rig_set_split_vfo(rig_, rx, RIG_SPLIT_ON, tx);
      if (rc != RIG_OK)
        e = "split: " + hamlibMessage(rc);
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
    // An unknown name is turned away here, before anything is sent to the rig.
    const rmode_t m = rig_parse_mode(mode.c_str());
    if (m == RIG_MODE_NONE)
      return "Hamlib knows no mode " + mode;
    const int rc = splitUplink(role)
                       ? rig_set_split_mode(rig_, RIG_VFO_CURR, m, RIG_PASSBAND_NORMAL)
                       : onVfo(role, [&](vfo_t v) { return rig_set_mode(rig_, v, m, RIG_PASSBAND_NORMAL); });
    if (rc != RIG_OK)
      return "mode " + mode + ": " + hamlibMessage(rc);
    return std::nullopt;
  }

  DeviceError setFrequency(LinkRole role, double hz, double& held) override {
    if (rig_ == nullptr)
      return "not open";
    // Whole hertz: 145800000.4 is sent as 145800000.
    const freq_t f = std::round(hz);
    freq_t back = 0;
    int rc = RIG_OK;
    if (splitUplink(role)) {
      rc = rig_set_split_freq(rig_, RIG_VFO_CURR, f);
      if (rc == RIG_OK)
        rc = rig_get_split_freq(rig_, RIG_VFO_CURR, &back);
    } else {
      // Setting and reading back share one onVfo call, so both reach the same VFO and it is
      // selected only once where selecting is needed.
      rc = onVfo(role, [&](vfo_t v) {
        const int set = rig_set_freq(rig_, v, f);
        return set == RIG_OK ? rig_get_freq(rig_, v, &back) : set;
      });
    }
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    // Filled only when both the setting and the reading back worked.
    held = back;
    return std::nullopt;
  }

  DeviceError read(LinkRole role, double& hz, std::string& mode) override {
    if (rig_ == nullptr)
      return "not open";
    freq_t f = 0;
    rmode_t m = RIG_MODE_NONE;
    pbwidth_t width = 0;
    vfo_t txVfo = RIG_VFO_NONE;
    split_t split = RIG_SPLIT_OFF;
    int rc = RIG_OK;
    if (splitUplink(role)) {
      // Split can be switched off at the rig itself. The split frequency would then say nothing
      // about where the rig transmits, so this is reported as an error instead.
      rc = rig_get_split_vfo(rig_, RIG_VFO_CURR, &split, &txVfo);
      if (rc == RIG_OK && split != RIG_SPLIT_ON)
        return std::string("split is off");
      if (rc == RIG_OK)
        rc = rig_get_split_freq(rig_, RIG_VFO_CURR, &f);
      if (rc == RIG_OK)
        rc = rig_get_split_mode(rig_, RIG_VFO_CURR, &m, &width);
    } else {
      rc = onVfo(role, [&](vfo_t v) {
        const int got = rig_get_freq(rig_, v, &f);
        return got == RIG_OK ? rig_get_mode(rig_, v, &m, &width) : got;
      });
    }
    if (rc != RIG_OK)
      return hamlibMessage(rc);
    // Both results are written together at the end, so an error in between leaves the caller's
    // values untouched.
    hz = f;
    mode = rig_strrmode(m);
    return std::nullopt;
  }

  DeviceError option(const std::string& name, std::string& value) override {
    return readOption<RigCalls>(rig_, name, value);
  }

  std::string vfoRemark() const override {
    return selectVfos_ ? "the daemon ignores the VFO of a command: each VFO is selected before it is tuned" : "";
  }

  void close() override {
    if (rig_ == nullptr)
      return;
    // As with the rotator, only an opened connection is closed, but the handle is cleaned up in
    // either case.
    if (opened_)
      rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
    opened_ = false;
    // The finding belongs to one connection: the next may meet a daemon started differently, so
    // open probes again.
    selectVfos_ = false;
  }

private:
  // True only for the uplink of a station without chosen VFOs. The callers test this before they
  // use onVfo, so vfoOf is not asked for that uplink.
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

  // A call on the link's VFO: named in the command, or, with a daemon that ignores the VFO of a command,
  // selected first and the downlink's selected again afterwards, so that the rig listens where it should.
  template <typename Call> int onVfo(LinkRole role, Call call) {
    if (!selectVfos_)
      return call(vfoOf(role));
    // If the VFO cannot be selected, the call is not made, as it would change whichever VFO is
    // current.
    int rc = rig_set_vfo(rig_, vfoOf(role));
    if (rc == RIG_OK)
      rc = call(RIG_VFO_CURR);
    // The downlink's VFO is selected again even when the call failed. The first error is the one
    // returned; an error in going back counts only if all went well before it. After a downlink
    // call the right VFO is already selected.
    if (role != LinkRole::downlink) {
      const int back = rig_set_vfo(rig_, vfoOf(LinkRole::downlink));
      if (rc == RIG_OK)
        rc = back;
    }
    return rc;
  }

  // rigctld started without --vfo takes a command's VFO for the current one, so that both links would land on
  // one VFO. Its answers show it: a frequency set on the uplink's VFO comes back from the downlink's. The
  // uplink's VFO is given back what it held.
  DeviceError findHowVfosAreReached() {
    selectVfos_ = false;
    // Only the network model talks to such a daemon, and without chosen VFOs no VFO is named that
    // it could ignore.
    if (setting_.model != RIG_MODEL_NETRIGCTL || vfo_ == VfoChoice::none)
      return std::nullopt;
    const vfo_t rx = vfoOf(LinkRole::downlink), tx = vfoOf(LinkRole::uplink);
    freq_t rxHz = 0, txHz = 0, after = 0;
    int rc = rig_get_freq(rig_, rx, &rxHz);
    if (rc == RIG_OK)
      rc = rig_get_freq(rig_, tx, &txHz);
    // Two different frequencies already prove that the VFOs are told apart. Equal ones prove
    // nothing, so the uplink's is moved by 1 kHz. With both at 145900000, the downlink still
    // reading 145900000 means that the named VFO was reached; reading 145901000 means that the
    // name was ignored.
    if (rc == RIG_OK && rxHz == txHz) {
      rc = rig_set_freq(rig_, tx, txHz + 1000.0);
      if (rc == RIG_OK)
        rc = rig_get_freq(rig_, rx, &after);
      if (rc == RIG_OK) {
        selectVfos_ = after != rxHz;
        // If the name was ignored, the current VFO is the one that was moved, so the old frequency
        // goes back there.
        rc = selectVfos_ ? rig_set_freq(rig_, RIG_VFO_CURR, txHz) : rig_set_freq(rig_, tx, txHz);
      }
      // From here on onVfo counts on the downlink's VFO being selected between calls.
      if (rc == RIG_OK && selectVfos_)
        rc = rig_set_vfo(rig_, rx);
    }
    if (rc != RIG_OK)
      return "VFOs " + std::string(rig_strvfo(rx)) + " and " + rig_strvfo(tx) + ": " + hamlibMessage(rc);
    return std::nullopt;
  }

  DeviceSetting setting_;
  VfoChoice vfo_;
  // Used only in open, to decide whether split is switched on.
  bool withUplink_;
  RIG* rig_ = nullptr;
  bool opened_ = false;
  bool selectVfos_ = false;
};

// Tries the settings on a handle that is never opened, so a wrong model or option shows without
// the device being touched. The word in kind goes into the messages.
template <typename Calls> void checkModel(const DeviceSetting& setting, const char* kind) {
  typename Calls::Handle* handle = Calls::init(setting.model);
  if (handle == nullptr)
    station::failWrongInput(setting.where + ": " + kind + ": Hamlib has no " + kind + " model " +
                            std::to_string(setting.model) + " (track --list-models lists them)");
  const std::optional<ConfigureError> e = configure<Calls>(handle, setting);
  // Released before the error is reported, because failWrongInput throws and the handle would be
  // lost.
  Calls::cleanup(handle);
  if (e)
    station::failWrongInput(
        (e->inOptions ? setting.options.where + ": " + kind + " options: " : setting.where + ": " + kind + ": ") +
        e->message);
}

// Hamlib's names may be null or padded: null becomes an empty string, and spaces at the end are
// cut.
std::string trimmed(const char* text) {
  std::string s = text == nullptr ? "" : text;
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

} // namespace

HamlibDevices::HamlibDevices() {
  // Hamlib's own tracing would write to the terminal that the guard owns.
  rig_set_debug(RIG_DEBUG_NONE);
}

// The rotator comes back unopened; a model that Hamlib lacks shows only when open is called, or
// earlier through check.
std::unique_ptr<Rotator> HamlibDevices::rotator(const DeviceSetting& setting) {
  return std::make_unique<HamlibRotator>(setting);
}

std::unique_ptr<Radio> HamlibDevices::radio(const DeviceSetting& setting, VfoChoice vfo, bool withUplink) {
  return std::make_unique<HamlibRadio>(setting, vfo, withUplink);
}

void HamlibDevices::check(DeviceKind kind, const DeviceSetting& setting) {
  if (kind == DeviceKind::rotator)
    checkModel<RotatorCalls>(setting, "rotator");
  else
    checkModel<RigCalls>(setting, "rig");
}

// Looks the names up in Hamlib's description of the model, without creating a handle; where Hamlib
// returns none, the answer is "?".
std::string HamlibDevices::modelName(DeviceKind kind, int model) {
  if (kind == DeviceKind::rotator) {
    const rot_caps* caps = rot_get_caps(model);
    return caps == nullptr ? "?" : trimmed(caps->mfg_name) + " " + trimmed(caps->model_name);
  }
  const rig_caps* caps = rig_get_caps(model);
  return caps == nullptr ? "?" : trimmed(caps->mfg_name) + " " + trimmed(caps->model_name);
}

namespace {

struct ModelLine {
  std::string maker, model, status;
};
using ModelLines = std::map<int, ModelLine>;

// Called by Hamlib once for each model, with the map passed through its untyped pointer, which
// must therefore be a ModelLines. The texts are copied, and the map sorts the models by number.
extern "C" int addRotator(const rot_caps* caps, void* data) {
  (*static_cast<ModelLines*>(data))[caps->rot_model] =
      ModelLine{trimmed(caps->mfg_name), trimmed(caps->model_name), rig_strstatus(caps->status)};
  return 1; // go on
}

extern "C" int addRig(const rig_caps* caps, void* data) {
  (*static_cast<ModelLines*>(data))[caps->rig_model] =
      ModelLine{trimmed(caps->mfg_name), trimmed(caps->model_name), rig_strstatus(caps->status)};
  // As above, a value other than 0 keeps the listing going.
  return 1;
}

std::string table(const char* title, const ModelLines& lines) {
  std::string text = std::string(title) + "\n  Model  Maker                 Model                           Status\n";
  for (const auto& [number, line] : lines) {
    char row[160];
    // The widths match the heading: the number ends under the last letter of "Model", in column 7.
    // They are minimums, so a longer name pushes the rest of its row to the right.
    std::snprintf(row, sizeof row, "%7d  %-20s  %-30s  %s\n", number, line.maker.c_str(), line.model.c_str(),
                  line.status.c_str());
    text += row;
  }
  return text;
}

} // namespace

std::string hamlibModelList() {
  // Set here too, because this function can run without a HamlibDevices object, whose constructor
  // does it otherwise.
  rig_set_debug(RIG_DEBUG_NONE);
  // Hamlib lists only models whose backends are loaded, so both loads must come before the
  // listing.
  rot_load_all_backends();
  rig_load_all_backends();
  // Two maps, because rotators and rigs are numbered separately: model 2 is the network model in
  // both.
  ModelLines rotators, rigs;
  rot_list_foreach(addRotator, &rotators);
  rig_list_foreach(addRig, &rigs);
  return table("Rotators", rotators) + "\n" + table("Rigs", rigs);
}

} // namespace tracker
