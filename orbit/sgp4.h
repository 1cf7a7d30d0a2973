#pragma once
// The SGP4 propagator with its deep-space part (SDP4), WGS-72 constants, as revised in "Revisiting Spacetrack
// Report #3" (AIAA 2006-6753). It is made once from an element set (every constant term computed then) and then
// gives position and velocity in the TEME frame for any time; nothing is allocated or thrown while propagating.

#include "orbit/elements.h"
#include "orbit/frames.h"
#include "orbit/time.h"

#include <vector>

namespace orbit {

// The propagator's error codes, as the revised report numbers them.
enum class PropagationStatus {
  ok = 0,
  meanEccentricity = 1,      // mean eccentricity out of range (< 0 or >= 1), or drag has taken the orbit down
  meanMotion = 2,            // mean motion below zero
  perturbedEccentricity = 3, // perturbed eccentricity out of range
  semiLatusRectum = 4,       // semi-latus rectum below zero
  // 5 is no longer used
  decayed = 6, // the satellite is below the Earth's surface: it has decayed
};

struct Propagation {
  PropagationStatus status = PropagationStatus::ok;
  StateVector state; // TEME, km and km/s; meaningful only when status is ok
};

class Propagator {
public:
  explicit Propagator(const ElementSet& elements);
  const ElementSet& elements() const { return elements_; }
  Instant epoch() const { return epoch_; }
  // The state minutesSinceEpoch (a finite number) after, or before when negative, the epoch.
  Propagation propagate(double minutesSinceEpoch) const;
  Propagation at(Instant t) const { return propagate((t - epoch_) / 60.0); }

  // The status at epoch, as the initialisation ends: not ok means elements the theory cannot use (mean
  // eccentricity or mean motion out of range, or an orbit already broken at epoch).
  PropagationStatus initialStatus() const { return initialStatus_; }
  // Whether the orbit's period is 225 minutes or more, so that the deep-space part (SDP4) applies.
  bool isDeepSpace() const { return deepSpace_; }

private:
  // The lunar-solar periodic terms (their coefficients and the Sun's and Moon's mean anomalies at epoch).
  struct LunarSolarPeriodics {
    double se2, se3, si2, si3, sl2, sl3, sl4, sgh2, sgh3, sgh4, sh2, sh3; // the Sun's
    double ee2, e3, xi2, xi3, xl2, xl3, xl4, xgh2, xgh3, xgh4, xh2, xh3;  // the Moon's
    double zmos, zmol;
  };
  // The secular rates the Sun and the Moon add, and the resonance terms of 12-hour and 24-hour orbits.
  struct DeepSpaceTerms {
    double dedt = 0, didt = 0, dmdt = 0, domdt = 0, dnodt = 0;
    double gsto = 0; // the sidereal angle at epoch
    enum class Resonance { none, synchronous, halfDay } resonance = Resonance::none;
    double xlamo = 0, xfact = 0;
    double del1 = 0, del2 = 0, del3 = 0; // synchronous
    double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0, d5220 = 0, d5232 = 0, d5421 = 0,
           d5433 = 0; // half-day
  };

  // The resonance integrator's state at a step: minutes from epoch, the resonant mean longitude and mean motion.
  struct ResonanceState {
    double atime, xli, xni;
  };
  struct ResonanceRates {
    double xldot, xndt, xnddt;
  };

  // The Sun's and the Moon's terms at epoch (the report's DSCOM).
  struct LunarSolarCommon;

  // The deep-space set-up, along the report's routines DSCOM and DSINIT.
  void initialiseDeepSpace(double epochDays, double xpidot);
  LunarSolarCommon lunarSolarCommon(double epochDays) const;
  void lunarSolarSecularRates(const LunarSolarCommon& c);
  bool resonanceSetUp(const LunarSolarCommon& c, double xpidot);
  void halfDayResonanceTerms(const LunarSolarCommon& c);
  void synchronousResonanceTerms(const LunarSolarCommon& c, double xpidot);
  void keepResonanceSteps();
  ResonanceRates resonanceRates(const ResonanceState& s) const;
  void deepSpaceSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                        double& nm) const;
  void lunarSolarPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp) const;

  ElementSet elements_;
  Instant epoch_;
  PropagationStatus initialStatus_ = PropagationStatus::ok;
  bool deepSpace_ = false;
  bool simplifiedDrag_ = false; // perigee below 220 km, or deep space: the higher drag terms are left out

  // The mean elements at epoch: radians, radians per minute (the mean motion recovered from the Kozai one).
  double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
  // The secular rates of the mean anomaly, the argument of perigee and the node.
  double mdot_ = 0, argpdot_ = 0, nodedot_ = 0;
  // The drag terms.
  double cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0, t2cof_ = 0, t3cof_ = 0, t4cof_ = 0, t5cof_ = 0;
  double eta_ = 0, delmo_ = 0, sinmao_ = 0, omgcof_ = 0, xmcof_ = 0, nodecf_ = 0;
  // The long-period and short-period terms of the inclination at epoch.
  double aycof_ = 0, xlcof_ = 0, con41_ = 0, x1mth2_ = 0, x7thm1_ = 0;

  LunarSolarPeriodics periodics_{};
  DeepSpaceTerms deep_;
  // The integrator's states at every 720-minute step after and before epoch, for the first weeks (resonant
  // orbits only; index 0 is the epoch). A propagation starts from the last one before its time.
  std::vector<ResonanceState> stepsAfter_, stepsBefore_;
};

} // namespace orbit
