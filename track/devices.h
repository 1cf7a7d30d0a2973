#pragma once
// The tracker's sending half: a rotator and a radio behind small interfaces, so that the tracker is tested with
// fakes and runs with Hamlib. Every call gives back nothing when it worked, or the device's message.

#include "station/settings.h"
#include "track/planning.h"

#include <memory>
#include <optional>
#include <string>

namespace tracker {

using station::DeviceSetting;
using station::VfoChoice;

// Nothing when the call worked; otherwise what went wrong, for the log.
using DeviceError = std::optional<std::string>;

class Rotator {
public:
  virtual ~Rotator() = default;
  // Opens the connection (again, after a fault).
  virtual DeviceError open() = 0;
  // The rotator's travel, known once it is open.
  virtual RotatorLimits limits() const = 0;
  virtual DeviceError position(Pointing& current) = 0;
  virtual DeviceError setPosition(Pointing target) = 0;
  // A configuration parameter of the model as the open device holds it.
  virtual DeviceError option(const std::string& name, std::string& value) = 0;
  // Closes the connection; a later open starts afresh.
  virtual void close() = 0;
};

enum class LinkRole { downlink, uplink };

class Radio {
public:
  virtual ~Radio() = default;
  virtual DeviceError open() = 0;
  virtual DeviceError setMode(LinkRole role, const std::string& mode) = 0;
  // Tunes a link and reads back what the rig then holds (its tuning step may round the frequency).
  virtual DeviceError setFrequency(LinkRole role, double hz, double& held) = 0;
  // What the link's VFO holds now.
  virtual DeviceError read(LinkRole role, double& hz, std::string& mode) = 0;
  virtual DeviceError option(const std::string& name, std::string& value) = 0;
  // How the links reach their VFOs, known once it is open ("" when the rig is told the VFO with each command).
  virtual std::string vfoRemark() const = 0;
  virtual void close() = 0;
};

enum class DeviceKind { rotator, rig };

// The devices of a station's settings; tests hand the tracker their own.
class Devices {
public:
  virtual ~Devices() = default;
  virtual std::unique_ptr<Rotator> rotator(const DeviceSetting& setting) = 0;
  virtual std::unique_ptr<Radio> radio(const DeviceSetting& setting, VfoChoice vfo, bool withUplink) = 0;
  // Throws the settings failure, at the setting's file and line, for a model the device library does not have
  // or an option the model does not take; nothing is opened.
  virtual void check(DeviceKind kind, const DeviceSetting& setting) = 0;
  // "Hamlib NET rotctl" for a model number, for the operator's eyes.
  virtual std::string modelName(DeviceKind kind, int model) = 0;
};

// Hamlib's rotators and rigs.
class HamlibDevices final : public Devices {
public:
  HamlibDevices();
  std::unique_ptr<Rotator> rotator(const DeviceSetting& setting) override;
  std::unique_ptr<Radio> radio(const DeviceSetting& setting, VfoChoice vfo, bool withUplink) override;
  void check(DeviceKind kind, const DeviceSetting& setting) override;
  std::string modelName(DeviceKind kind, int model) override;
};

// Every rotator and rig model of Hamlib, one a line: number, maker, model and status, rotators first.
std::string hamlibModelList();

} // namespace tracker
