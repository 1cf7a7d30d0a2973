#include "orbit/sgp4.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// SGP4 and SDP4 after Hoots & Roehrich, Spacetrack Report No. 3 (1980), as revised by Vallado, Crawford, Hujsak
// and Kelso, "Revisiting Spacetrack Report #3" (AIAA 2006-6753), in its improved mode: the sidereal angle at epoch
// from the IAU 1982 formula, and the Lyddane form of the lunar-solar periodics for low inclinations without the
// node forced positive. Names follow the report's symbols, so the code can be read beside its equations.
// Units inside: Earth radii, minutes, radians.

namespace orbit {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double twoThirds = 2.0 / 3.0;

// WGS-72, the constants the element sets are fitted with (mu = 398600.8 km^3/s^2 enters through xke).
constexpr double earthRadiusKm = 6378.135; // equatorial radius
constexpr double j2 = 0.001082616;
constexpr double j3 = -0.00000253881;
constexpr double j4 = -0.00000165597;
constexpr double j3oj2 = j3 / j2;
// sqrt(mu) in Earth radii and minutes, 60 / sqrt(earthRadiusKm^3 / mu), written out to the last bit so that it is
// a constant.
constexpr double xke = 0x1.309b5d0b2444cp-4;
constexpr double kmPerSecond = earthRadiusKm * xke / 60.0; // the velocity unit

constexpr double minutesPerDay = 1440.0;
constexpr double degrees = pi / 180.0;
// The long-period terms divide by 1 + cos i; for retrograde equatorial orbits, where that is below this, by this.
constexpr double smallDivisor = 1.5e-12;

// The Earth's rotation, radians per minute.
constexpr double rptim = 4.37526908801129966e-3;

// The resonance integrator's fixed step, minutes, and half its square.
constexpr double resonanceStep = 720.0;
constexpr double resonanceStep2 = 259200.0;
// How far from epoch the integrator's steps are kept, each way.
constexpr double keptResonanceDays = 45.0;

// One step of the resonance integrator: Taylor's series to the second order in the step.
template <typename State, typename Rates> State resonanceAdvance(const State& s, const Rates& r, double delt) {
  return {s.atime + delt, s.xli + r.xldot * delt + r.xndt * resonanceStep2,
          s.xni + r.xndt * delt + r.xnddt * resonanceStep2};
}

// Days from 1949 December 31, 00:00 UTC to an element set's epoch, from its year and day of the year. The value
// passes through the Julian date, which a double holds to 40 microseconds, as in the revised report: the terms
// of the Sun and the Moon at epoch and the sidereal angle then agree with its verification to the last digit.
double epochDaysSince1950(int year, double dayOfYear) {
  const int y = year - 1;
  const long daysBeforeYear = 365L * y + y / 4 - y / 100 + y / 400; // since 0001-01-01 (proleptic Gregorian)
  constexpr long daysBefore1950 = 711857;                           // 1950-01-01 counted from 0001-01-01
  constexpr double julianDate1950 = 2433281.5;                      // 1949-12-31, 00:00
  const double whole = std::floor(dayOfYear);
  const double julianDate =
      julianDate1950 + static_cast<double>(daysBeforeYear - daysBefore1950 + static_cast<long>(whole));
  return (julianDate + (dayOfYear - whole)) - julianDate1950;
}

// The Greenwich mean sidereal angle (IAU 1982) of a date counted in days since 1949 December 31, 00:00 UT1.
double siderealAngle(double daysSince1950) {
  const double tut1 = (daysSince1950 - 18263.5) / 36525.0; // Julian centuries from J2000
  double angle = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 + (876600.0 * 3600 + 8640184.812866) * tut1 +
                 67310.54841; // seconds of time
  angle = std::fmod(angle * degrees / 240.0, twoPi);
  if (angle < 0.0)
    angle += twoPi;
  return angle;
}

} // namespace

// The Sun's and the Moon's terms at epoch, as the report's DSCOM gives them: the sums of the Moon (s, z) and of
// the Sun (ss, sz) that the secular rates and the resonance are made of, and the periodics' coefficients.
struct Propagator::LunarSolarCommon {
  double sinim, cosim, emsq;
  double s1, s2, s3, s4, s5, s6, s7, ss1, ss2, ss3, ss4, ss5, ss6, ss7;
  double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
  double sz1, sz2, sz3, sz11, sz12, sz13, sz21, sz22, sz23, sz31, sz32, sz33;
  LunarSolarPeriodics periodics;
};

Propagator::Propagator(const ElementSet& elements) : elements_(elements), epoch_(elements.epoch()) {
  ecco_ = elements.eccentricity;
  inclo_ = elements.inclinationDeg * degrees;
  nodeo_ = elements.raanDeg * degrees;
  argpo_ = elements.argumentOfPerigeeDeg * degrees;
  mo_ = elements.meanAnomalyDeg * degrees;
  bstar_ = elements.bstar;
  const double noKozai = elements.meanMotion * twoPi / minutesPerDay;
  if (!(ecco_ >= 0.0 && ecco_ < 1.0)) {
    initialStatus_ = PropagationStatus::meanEccentricity;
    return;
  }
  if (!(noKozai > 0.0)) {
    initialStatus_ = PropagationStatus::meanMotion;
    return;
  }
  const double epochDays = epochDaysSince1950(elements.epochYear, elements.epochDay);

  // Recover the original mean motion and semi-major axis from the Kozai mean motion of the element set.
  const double eccsq = ecco_ * ecco_;
  const double omeosq = 1.0 - eccsq;
  const double rteosq = std::sqrt(omeosq);
  const double cosio = std::cos(inclo_);
  const double cosio2 = cosio * cosio;
  const double ak = std::pow(xke / noKozai, twoThirds);
  const double d1 = 0.75 * j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
  double del = d1 / (ak * ak);
  const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
  del = d1 / (adel * adel);
  no_ = noKozai / (1.0 + del);
  const double ao = std::pow(xke / no_, twoThirds);
  const double sinio = std::sin(inclo_);
  const double po = ao * omeosq;
  const double con42 = 1.0 - 5.0 * cosio2;
  con41_ = -con42 - cosio2 - cosio2;
  const double posq = po * po;
  const double rp = ao * (1.0 - ecco_);

  // The atmosphere's density parameters: s = 78 km above the surface, (q0 - s)^4 with q0 = 120 km; for perigees
  // below 156 km s is lowered with the perigee (to 20 km below 98 km).
  double sfour = 78.0 / earthRadiusKm + 1.0;
  double qzms24 = std::pow((120.0 - 78.0) / earthRadiusKm, 4.0);
  const double perigeeKm = (rp - 1.0) * earthRadiusKm;
  simplifiedDrag_ = rp < 220.0 / earthRadiusKm + 1.0;
  if (perigeeKm < 156.0) {
    sfour = perigeeKm < 98.0 ? 20.0 : perigeeKm - 78.0;
    qzms24 = std::pow((120.0 - sfour) / earthRadiusKm, 4.0);
    sfour = sfour / earthRadiusKm + 1.0;
  }
  const double pinvsq = 1.0 / posq;
  const double tsi = 1.0 / (ao - sfour);
  eta_ = ao * ecco_ * tsi;
  const double etasq = eta_ * eta_;
  const double eeta = ecco_ * eta_;
  const double psisq = std::fabs(1.0 - etasq);
  const double coef = qzms24 * std::pow(tsi, 4.0);
  const double coef1 = coef / std::pow(psisq, 3.5);
  const double cc2 = coef1 * no_ *
                     (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                      0.375 * j2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
  cc1_ = bstar_ * cc2;
  const double cc3 = ecco_ > 1.0e-4 ? -2.0 * coef * tsi * j3oj2 * no_ * sinio / ecco_ : 0.0;
  x1mth2_ = 1.0 - cosio2;
  cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
         (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
          j2 * tsi / (ao * psisq) *
              (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
               0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
  cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

  // Secular rates from J2 and J4.
  const double cosio4 = cosio2 * cosio2;
  const double temp1 = 1.5 * j2 * pinvsq * no_;
  const double temp2 = 0.5 * temp1 * j2 * pinvsq;
  const double temp3 = -0.46875 * j4 * pinvsq * pinvsq * no_;
  mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
  argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
             temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
  const double xhdot1 = -temp1 * cosio;
  nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
  const double xpidot = argpdot_ + nodedot_;
  omgcof_ = bstar_ * cc3 * std::cos(argpo_);
  xmcof_ = ecco_ > 1.0e-4 ? -twoThirds * coef * bstar_ / eeta : 0.0;
  nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
  t2cof_ = 1.5 * cc1_;
  xlcof_ = -0.25 * j3oj2 * sinio * (3.0 + 5.0 * cosio) /
           (std::fabs(cosio + 1.0) > smallDivisor ? 1.0 + cosio : smallDivisor);
  aycof_ = -0.5 * j3oj2 * sinio;
  delmo_ = std::pow(1.0 + eta_ * std::cos(mo_), 3.0);
  sinmao_ = std::sin(mo_);
  x7thm1_ = 7.0 * cosio2 - 1.0;

  if (twoPi / no_ >= 225.0) {
    deepSpace_ = true;
    simplifiedDrag_ = true;
    initialiseDeepSpace(epochDays, xpidot);
  }

  if (!simplifiedDrag_) {
    const double cc1sq = cc1_ * cc1_;
    d2_ = 4.0 * ao * tsi * cc1sq;
    const double temp = d2_ * tsi * cc1_ / 3.0;
    d3_ = (17.0 * ao + sfour) * temp;
    d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
    t3cof_ = d2_ + 2.0 * cc1sq;
    t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
    t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
  }

  initialStatus_ = propagate(0.0).status;
}

// The deep-space set-up: the sidereal angle at epoch, the Sun's and the Moon's terms with the coefficients of
// their periodics (DSCOM), their secular rates and, for a resonant orbit, the resonance terms (DSINIT) with the
// integrator's kept steps.
void Propagator::initialiseDeepSpace(double epochDays, double xpidot) {
  deep_.gsto = siderealAngle(epochDays);
  const LunarSolarCommon c = lunarSolarCommon(epochDays);
  periodics_ = c.periodics;
  lunarSolarSecularRates(c);
  if (resonanceSetUp(c, xpidot))
    keepResonanceSteps();
}

// The Sun's and the Moon's terms at epoch (DSCOM): the sums the secular rates and the resonance are made of, and
// the coefficients of the periodics.
Propagator::LunarSolarCommon Propagator::lunarSolarCommon(double epochDays) const {
  constexpr double zes = 0.01675, zel = 0.05490;
  constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
  constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
  constexpr double zcosgs = 0.1945905, zsings = -0.98088458;
  LunarSolarCommon c{};
  const double nm = no_, em = ecco_;
  const double snodm = std::sin(nodeo_), cnodm = std::cos(nodeo_);
  const double sinomm = std::sin(argpo_), cosomm = std::cos(argpo_);
  c.sinim = std::sin(inclo_);
  c.cosim = std::cos(inclo_);
  c.emsq = em * em;
  const double betasq = 1.0 - c.emsq;
  const double rtemsq = std::sqrt(betasq);

  // The Moon's orbit at epoch.
  const double day = epochDays + 18261.5;
  const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, twoPi);
  const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
  const double zcosil = 0.91375164 - 0.03568096 * ctem;
  const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
  const double zsinhl = 0.089683511 * stem / zsinil;
  const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
  const double gam = 5.8351514 + 0.0019443680 * day;
  double zx = 0.39785416 * stem / zsinil;
  const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
  zx = std::atan2(zx, zy);
  zx = gam + zx - xnodce;
  const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

  // The same sums for the Sun (first) and the Moon (second).
  double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis, zcosh = cnodm, zsinh = snodm, cc = c1ss;
  const double xnoi = 1.0 / nm;
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
  double z1 = 0, z2 = 0, z3 = 0, z11 = 0, z12 = 0, z13 = 0, z21 = 0, z22 = 0, z23 = 0, z31 = 0, z32 = 0, z33 = 0;
  for (int body = 0; body < 2; ++body) {
    const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
    const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
    const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
    const double a8 = zsing * zsini;
    const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
    const double a10 = zcosg * zsini;
    const double a2 = c.cosim * a7 + c.sinim * a8;
    const double a4 = c.cosim * a9 + c.sinim * a10;
    const double a5 = -c.sinim * a7 + c.cosim * a8;
    const double a6 = -c.sinim * a9 + c.cosim * a10;

    const double x1 = a1 * cosomm + a2 * sinomm;
    const double x2 = a3 * cosomm + a4 * sinomm;
    const double x3 = -a1 * sinomm + a2 * cosomm;
    const double x4 = -a3 * sinomm + a4 * cosomm;
    const double x5 = a5 * sinomm;
    const double x6 = a6 * sinomm;
    const double x7 = a5 * cosomm;
    const double x8 = a6 * cosomm;

    z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    z1 = 3.0 * (a1 * a1 + a2 * a2) + z31 * c.emsq;
    z2 = 6.0 * (a1 * a3 + a2 * a4) + z32 * c.emsq;
    z3 = 3.0 * (a3 * a3 + a4 * a4) + z33 * c.emsq;
    z11 = -6.0 * a1 * a5 + c.emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    z12 = -6.0 * (a1 * a6 + a3 * a5) + c.emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    z13 = -6.0 * a3 * a6 + c.emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    z21 = 6.0 * a2 * a5 + c.emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    z22 = 6.0 * (a4 * a5 + a2 * a6) + c.emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    z23 = 6.0 * a4 * a6 + c.emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    z1 = z1 + z1 + betasq * z31;
    z2 = z2 + z2 + betasq * z32;
    z3 = z3 + z3 + betasq * z33;
    s3 = cc * xnoi;
    s2 = -0.5 * s3 / rtemsq;
    s4 = s3 * rtemsq;
    s1 = -15.0 * em * s4;
    s5 = x1 * x3 + x2 * x4;
    s6 = x2 * x3 + x1 * x4;
    s7 = x2 * x4 - x1 * x3;

    if (body == 0) {
      c.ss1 = s1, c.ss2 = s2, c.ss3 = s3, c.ss4 = s4, c.ss5 = s5, c.ss6 = s6, c.ss7 = s7;
      c.sz1 = z1, c.sz2 = z2, c.sz3 = z3;
      c.sz11 = z11, c.sz12 = z12, c.sz13 = z13;
      c.sz21 = z21, c.sz22 = z22, c.sz23 = z23;
      c.sz31 = z31, c.sz32 = z32, c.sz33 = z33;
      zcosg = zcosgl;
      zsing = zsingl;
      zcosi = zcosil;
      zsini = zsinil;
      zcosh = zcoshl * cnodm + zsinhl * snodm;
      zsinh = snodm * zcoshl - cnodm * zsinhl;
      cc = c1l;
    }
  }
  c.s1 = s1, c.s2 = s2, c.s3 = s3, c.s4 = s4, c.s5 = s5, c.s6 = s6, c.s7 = s7;
  c.z1 = z1, c.z2 = z2, c.z3 = z3;
  c.z11 = z11, c.z12 = z12, c.z13 = z13;
  c.z21 = z21, c.z22 = z22, c.z23 = z23;
  c.z31 = z31, c.z32 = z32, c.z33 = z33;

  // The coefficients of the periodics.
  LunarSolarPeriodics& p = c.periodics;
  p.zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, twoPi);
  p.zmos = std::fmod(6.2565837 + 0.017201977 * day, twoPi);
  p.se2 = 2.0 * c.ss1 * c.ss6;
  p.se3 = 2.0 * c.ss1 * c.ss7;
  p.si2 = 2.0 * c.ss2 * c.sz12;
  p.si3 = 2.0 * c.ss2 * (c.sz13 - c.sz11);
  p.sl2 = -2.0 * c.ss3 * c.sz2;
  p.sl3 = -2.0 * c.ss3 * (c.sz3 - c.sz1);
  p.sl4 = -2.0 * c.ss3 * (-21.0 - 9.0 * c.emsq) * zes;
  p.sgh2 = 2.0 * c.ss4 * c.sz32;
  p.sgh3 = 2.0 * c.ss4 * (c.sz33 - c.sz31);
  p.sgh4 = -18.0 * c.ss4 * zes;
  p.sh2 = -2.0 * c.ss2 * c.sz22;
  p.sh3 = -2.0 * c.ss2 * (c.sz23 - c.sz21);
  p.ee2 = 2.0 * c.s1 * c.s6;
  p.e3 = 2.0 * c.s1 * c.s7;
  p.xi2 = 2.0 * c.s2 * c.z12;
  p.xi3 = 2.0 * c.s2 * (c.z13 - c.z11);
  p.xl2 = -2.0 * c.s3 * c.z2;
  p.xl3 = -2.0 * c.s3 * (c.z3 - c.z1);
  p.xl4 = -2.0 * c.s3 * (-21.0 - 9.0 * c.emsq) * zel;
  p.xgh2 = 2.0 * c.s4 * c.z32;
  p.xgh3 = 2.0 * c.s4 * (c.z33 - c.z31);
  p.xgh4 = -18.0 * c.s4 * zel;
  p.xh2 = -2.0 * c.s2 * c.z22;
  p.xh3 = -2.0 * c.s2 * (c.z23 - c.z21);
  return c;
}

// The secular rates the Sun and the Moon add (DSINIT, its first part).
void Propagator::lunarSolarSecularRates(const LunarSolarCommon& c) {
  constexpr double znl = 1.5835218e-4, zns = 1.19459e-5;
  const double ses = c.ss1 * zns * c.ss5;
  const double sis = c.ss2 * zns * (c.sz11 + c.sz13);
  const double sls = -zns * c.ss3 * (c.sz1 + c.sz3 - 14.0 - 6.0 * c.emsq);
  const double sghs = c.ss4 * zns * (c.sz31 + c.sz33 - 6.0);
  double shs = -zns * c.ss2 * (c.sz21 + c.sz23);
  // Within 3 degrees of the equator the node's rate is left out.
  const bool nearEquatorial = inclo_ < 5.2359877e-2 || inclo_ > pi - 5.2359877e-2;
  if (nearEquatorial)
    shs = 0.0;
  if (c.sinim != 0.0)
    shs = shs / c.sinim;
  const double sgs = sghs - c.cosim * shs;
  deep_.dedt = ses + c.s1 * znl * c.s5;
  deep_.didt = sis + c.s2 * znl * (c.z11 + c.z13);
  deep_.dmdt = sls - znl * c.s3 * (c.z1 + c.z3 - 14.0 - 6.0 * c.emsq);
  const double sghl = c.s4 * znl * (c.z31 + c.z33 - 6.0);
  double shll = -znl * c.s2 * (c.z21 + c.z23);
  if (nearEquatorial)
    shll = 0.0;
  deep_.domdt = sgs + sghl;
  deep_.dnodt = shs;
  if (c.sinim != 0.0) {
    deep_.domdt = deep_.domdt - c.cosim / c.sinim * shll;
    deep_.dnodt = deep_.dnodt + shll / c.sinim;
  }
}

// Which resonance the orbit has, and its terms (DSINIT, the rest): orbits of about one day (geosynchronous)
// and of about half a day with eccentricity 0.5 or more. False for an orbit of neither.
bool Propagator::resonanceSetUp(const LunarSolarCommon& c, double xpidot) {
  const double nm = no_, em = ecco_;
  using Resonance = DeepSpaceTerms::Resonance;
  if (nm < 0.0052359877 && nm > 0.0034906585)
    deep_.resonance = Resonance::synchronous;
  else if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5)
    deep_.resonance = Resonance::halfDay;
  else
    return false;
  if (deep_.resonance == Resonance::halfDay)
    halfDayResonanceTerms(c);
  else
    synchronousResonanceTerms(c, xpidot);
  return true;
}

// The resonance terms of a 12-hour orbit of eccentricity 0.5 or more (DSINIT).
void Propagator::halfDayResonanceTerms(const LunarSolarCommon& c) {
  const double nm = no_;
  const double theta = std::fmod(deep_.gsto, twoPi);
  const double aonv = std::pow(nm / xke, twoThirds);
  const double cosim = c.cosim, sinim = c.sinim;
  constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9, root52 = 1.1428639e-7,
                   root54 = 2.1765803e-9;
  const double cosisq = cosim * cosim;
  const double e = ecco_, esq = e * e, eoc = e * esq;
  const double g201 = -0.306 - (e - 0.64) * 0.440;
  double g211, g310, g322, g410, g422, g520, g521, g532, g533;
  if (e <= 0.65) {
    g211 = 3.616 - 13.2470 * e + 16.2900 * esq;
    g310 = -19.302 + 117.3900 * e - 228.4190 * esq + 156.5910 * eoc;
    g322 = -18.9068 + 109.7927 * e - 214.6334 * esq + 146.5816 * eoc;
    g410 = -41.122 + 242.6940 * e - 471.0940 * esq + 313.9530 * eoc;
    g422 = -146.407 + 841.8800 * e - 1629.014 * esq + 1083.4350 * eoc;
    g520 = -532.114 + 3017.977 * e - 5740.032 * esq + 3708.2760 * eoc;
  } else {
    g211 = -72.099 + 331.819 * e - 508.738 * esq + 266.724 * eoc;
    g310 = -346.844 + 1582.851 * e - 2415.925 * esq + 1246.113 * eoc;
    g322 = -342.585 + 1554.908 * e - 2366.899 * esq + 1215.972 * eoc;
    g410 = -1052.797 + 4758.686 * e - 7193.992 * esq + 3651.957 * eoc;
    g422 = -3581.690 + 16178.110 * e - 24462.770 * esq + 12422.520 * eoc;
    g520 =
        e > 0.715 ? -5149.66 + 29936.92 * e - 54087.36 * esq + 31324.56 * eoc : 1464.74 - 4664.75 * e + 3763.64 * esq;
  }
  if (e < 0.7) {
    g533 = -919.22770 + 4988.6100 * e - 9064.7700 * esq + 5542.21 * eoc;
    g521 = -822.71072 + 4568.6173 * e - 8491.4146 * esq + 5337.524 * eoc;
    g532 = -853.66600 + 4690.2500 * e - 8624.7700 * esq + 5341.4 * eoc;
  } else {
    g533 = -37995.780 + 161616.52 * e - 229838.20 * esq + 109377.94 * eoc;
    g521 = -51752.104 + 218913.95 * e - 309468.16 * esq + 146349.42 * eoc;
    g532 = -40023.880 + 170470.89 * e - 242699.48 * esq + 115605.82 * eoc;
  }
  const double sini2 = sinim * sinim;
  const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
  const double f221 = 1.5 * sini2;
  const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
  const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
  const double f441 = 35.0 * sini2 * f220;
  const double f442 = 39.3750 * sini2 * sini2;
  const double f522 =
      9.84375 * sinim * (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
  const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                               6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
  const double f542 = 29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
  const double f543 = 29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
  const double xno2 = nm * nm;
  const double ainv2 = aonv * aonv;
  double temp1 = 3.0 * xno2 * ainv2;
  double temp = temp1 * root22;
  deep_.d2201 = temp * f220 * g201;
  deep_.d2211 = temp * f221 * g211;
  temp1 = temp1 * aonv;
  temp = temp1 * root32;
  deep_.d3210 = temp * f321 * g310;
  deep_.d3222 = temp * f322 * g322;
  temp1 = temp1 * aonv;
  temp = 2.0 * temp1 * root44;
  deep_.d4410 = temp * f441 * g410;
  deep_.d4422 = temp * f442 * g422;
  temp1 = temp1 * aonv;
  temp = temp1 * root52;
  deep_.d5220 = temp * f522 * g520;
  deep_.d5232 = temp * f523 * g532;
  temp = 2.0 * temp1 * root54;
  deep_.d5421 = temp * f542 * g521;
  deep_.d5433 = temp * f543 * g533;
  deep_.xlamo = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, twoPi);
  deep_.xfact = mdot_ + deep_.dmdt + 2.0 * (nodedot_ + deep_.dnodt - rptim) - no_;
}

// The resonance terms of a 24-hour orbit (DSINIT).
void Propagator::synchronousResonanceTerms(const LunarSolarCommon& c, double xpidot) {
  const double nm = no_;
  const double theta = std::fmod(deep_.gsto, twoPi);
  const double aonv = std::pow(nm / xke, twoThirds);
  const double cosim = c.cosim, sinim = c.sinim;
  constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
  const double g200 = 1.0 + c.emsq * (-2.5 + 0.8125 * c.emsq);
  const double g310 = 1.0 + 2.0 * c.emsq;
  const double g300 = 1.0 + c.emsq * (-6.0 + 6.60937 * c.emsq);
  const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
  const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
  double f330 = 1.0 + cosim;
  f330 = 1.875 * f330 * f330 * f330;
  double del1 = 3.0 * nm * nm * aonv * aonv;
  deep_.del2 = 2.0 * del1 * f220 * g200 * q22;
  deep_.del3 = 3.0 * del1 * f330 * g300 * q33 * aonv;
  deep_.del1 = del1 * f311 * g310 * q31 * aonv;
  deep_.xlamo = std::fmod(mo_ + nodeo_ + argpo_ - theta, twoPi);
  deep_.xfact = mdot_ + xpidot - rptim + deep_.dmdt + deep_.domdt + deep_.dnodt - no_;
}

// The integrator's state at epoch (DSINIT's last values), and its steps of the first weeks either side.
void Propagator::keepResonanceSteps() {
  const int kept = static_cast<int>(keptResonanceDays * minutesPerDay / resonanceStep);
  for (std::vector<ResonanceState>* steps : {&stepsAfter_, &stepsBefore_}) {
    const double delt = steps == &stepsAfter_ ? resonanceStep : -resonanceStep;
    steps->reserve(kept + 1);
    steps->push_back({0.0, deep_.xlamo, no_});
    for (int k = 0; k < kept; ++k)
      steps->push_back(resonanceAdvance(steps->back(), resonanceRates(steps->back()), delt));
  }
}

// The rates of the resonant mean longitude and mean motion at one step of the integrator.
Propagator::ResonanceRates Propagator::resonanceRates(const ResonanceState& s) const {
  constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
  constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898;
  const double xli = s.xli;
  ResonanceRates r;
  if (deep_.resonance == DeepSpaceTerms::Resonance::synchronous) {
    r.xndt = deep_.del1 * std::sin(xli - fasx2) + deep_.del2 * std::sin(2.0 * (xli - fasx4)) +
             deep_.del3 * std::sin(3.0 * (xli - fasx6));
    r.xldot = s.xni + deep_.xfact;
    r.xnddt = deep_.del1 * std::cos(xli - fasx2) + 2.0 * deep_.del2 * std::cos(2.0 * (xli - fasx4)) +
              3.0 * deep_.del3 * std::cos(3.0 * (xli - fasx6));
    r.xnddt = r.xnddt * r.xldot;
    return r;
  }
  const double xomi = argpo_ + argpdot_ * s.atime;
  const double x2omi = xomi + xomi;
  const double x2li = xli + xli;
  r.xndt = deep_.d2201 * std::sin(x2omi + xli - g22) + deep_.d2211 * std::sin(xli - g22) +
           deep_.d3210 * std::sin(xomi + xli - g32) + deep_.d3222 * std::sin(-xomi + xli - g32) +
           deep_.d4410 * std::sin(x2omi + x2li - g44) + deep_.d4422 * std::sin(x2li - g44) +
           deep_.d5220 * std::sin(xomi + xli - g52) + deep_.d5232 * std::sin(-xomi + xli - g52) +
           deep_.d5421 * std::sin(xomi + x2li - g54) + deep_.d5433 * std::sin(-xomi + x2li - g54);
  r.xldot = s.xni + deep_.xfact;
  r.xnddt = deep_.d2201 * std::cos(x2omi + xli - g22) + deep_.d2211 * std::cos(xli - g22) +
            deep_.d3210 * std::cos(xomi + xli - g32) + deep_.d3222 * std::cos(-xomi + xli - g32) +
            deep_.d5220 * std::cos(xomi + xli - g52) + deep_.d5232 * std::cos(-xomi + xli - g52) +
            2.0 * (deep_.d4410 * std::cos(x2omi + x2li - g44) + deep_.d4422 * std::cos(x2li - g44) +
                   deep_.d5421 * std::cos(xomi + x2li - g54) + deep_.d5433 * std::cos(-xomi + x2li - g54));
  r.xnddt = r.xnddt * r.xldot;
  return r;
}

// The secular effects of the Sun and the Moon, and the resonance integrated from epoch in fixed steps of 720
// minutes (DSPACE). The integration starts from the last kept step before t: the steps are the ones an
// integration from epoch takes, so the numbers are too, and propagate() keeps no state between calls.
void Propagator::deepSpaceSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                                  double& nm) const {
  em += deep_.dedt * t;
  inclm += deep_.didt * t;
  argpm += deep_.domdt * t;
  nodem += deep_.dnodt * t;
  mm += deep_.dmdt * t;
  if (deep_.resonance == DeepSpaceTerms::Resonance::none)
    return;

  const double theta = std::fmod(deep_.gsto + t * rptim, twoPi);
  const bool after = t > 0.0;
  const std::vector<ResonanceState>& kept = after ? stepsAfter_ : stepsBefore_;
  const double delt = after ? resonanceStep : -resonanceStep;
  // The integration from epoch passes every step before floor(|t| / 720) - 1.
  const double passed = std::floor(std::fabs(t) / resonanceStep) - 1.0;
  const size_t last = kept.size() - 1;
  size_t k = 0;
  if (passed > 0.0)
    k = passed < static_cast<double>(last) ? static_cast<size_t>(passed) : last;
  ResonanceState s = kept[k];
  while (std::fabs(t - s.atime) >= resonanceStep)
    s = ++k <= last ? kept[k] : resonanceAdvance(s, resonanceRates(s), delt);
  const ResonanceRates r = resonanceRates(s);
  const double ft = t - s.atime;
  nm = s.xni + r.xndt * ft + r.xnddt * ft * ft * 0.5;
  const double xl = s.xli + r.xldot * ft + r.xndt * ft * ft * 0.5;
  if (deep_.resonance == DeepSpaceTerms::Resonance::halfDay)
    mm = xl - 2.0 * nodem + 2.0 * theta;
  else
    mm = xl - nodem - argpm + theta;
}

// The lunar-solar periodics (DPPER), added to the elements in place. Below 0.2 radians of inclination they are
// applied in Lyddane's form, which stays regular at zero inclination.
void Propagator::lunarSolarPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp,
                                     double& mp) const {
  constexpr double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;
  const LunarSolarPeriodics& p = periodics_;
  double zm = p.zmos + zns * t;
  double zf = zm + 2.0 * zes * std::sin(zm);
  double sinzf = std::sin(zf);
  double f2 = 0.5 * sinzf * sinzf - 0.25;
  double f3 = -0.5 * sinzf * std::cos(zf);
  const double ses = p.se2 * f2 + p.se3 * f3;
  const double sis = p.si2 * f2 + p.si3 * f3;
  const double sls = p.sl2 * f2 + p.sl3 * f3 + p.sl4 * sinzf;
  const double sghs = p.sgh2 * f2 + p.sgh3 * f3 + p.sgh4 * sinzf;
  const double shs = p.sh2 * f2 + p.sh3 * f3;
  zm = p.zmol + znl * t;
  zf = zm + 2.0 * zel * std::sin(zm);
  sinzf = std::sin(zf);
  f2 = 0.5 * sinzf * sinzf - 0.25;
  f3 = -0.5 * sinzf * std::cos(zf);
  const double sel = p.ee2 * f2 + p.e3 * f3;
  const double sil = p.xi2 * f2 + p.xi3 * f3;
  const double sll = p.xl2 * f2 + p.xl3 * f3 + p.xl4 * sinzf;
  const double sghl = p.xgh2 * f2 + p.xgh3 * f3 + p.xgh4 * sinzf;
  const double shll = p.xh2 * f2 + p.xh3 * f3;
  const double pe = ses + sel;
  const double pinc = sis + sil;
  const double pl = sls + sll;
  double pgh = sghs + sghl;
  double ph = shs + shll;

  inclp = inclp + pinc;
  ep = ep + pe;
  const double sinip = std::sin(inclp), cosip = std::cos(inclp);
  if (inclp >= 0.2) {
    ph = ph / sinip;
    pgh = pgh - cosip * ph;
    argpp = argpp + pgh;
    nodep = nodep + ph;
    mp = mp + pl;
    return;
  }
  const double sinop = std::sin(nodep), cosop = std::cos(nodep);
  double alfdp = sinip * sinop;
  double betdp = sinip * cosop;
  const double dalf = ph * cosop + pinc * cosip * sinop;
  const double dbet = -ph * sinop + pinc * cosip * cosop;
  alfdp = alfdp + dalf;
  betdp = betdp + dbet;
  nodep = std::fmod(nodep, twoPi);
  double xls = mp + argpp + cosip * nodep;
  const double dls = pl + pgh - pinc * nodep * sinip;
  xls = xls + dls;
  const double xnoh = nodep;
  nodep = std::atan2(alfdp, betdp);
  // Keep the node on the same turn as before.
  if (std::fabs(xnoh - nodep) > pi)
    nodep = nodep < xnoh ? nodep + twoPi : nodep - twoPi;
  mp = mp + pl;
  argpp = xls - mp - cosip * nodep;
}

Propagation Propagator::propagate(double minutesSinceEpoch) const {
  Propagation result;
  if (initialStatus_ == PropagationStatus::meanEccentricity || initialStatus_ == PropagationStatus::meanMotion) {
    result.status = initialStatus_;
    return result;
  }
  const double t = minutesSinceEpoch;

  // Secular gravity and drag.
  const double xmdf = mo_ + mdot_ * t;
  const double argpdf = argpo_ + argpdot_ * t;
  const double nodedf = nodeo_ + nodedot_ * t;
  double argpm = argpdf;
  double mm = xmdf;
  const double t2 = t * t;
  double nodem = nodedf + nodecf_ * t2;
  double tempa = 1.0 - cc1_ * t;
  double tempe = bstar_ * cc4_ * t;
  double templ = t2cof_ * t2;
  if (!simplifiedDrag_) {
    const double delomg = omgcof_ * t;
    const double cube = 1.0 + eta_ * std::cos(xmdf);
    const double delm = xmcof_ * (cube * cube * cube - delmo_);
    const double temp = delomg + delm;
    mm = xmdf + temp;
    argpm = argpdf - temp;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
    tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
    templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
  }
  double nm = no_;
  double em = ecco_;
  double inclm = inclo_;
  if (deepSpace_)
    deepSpaceSecular(t, em, argpm, inclm, mm, nodem, nm);
  if (nm <= 0.0) {
    result.status = PropagationStatus::meanMotion;
    return result;
  }
  const double am = std::pow(xke / nm, twoThirds) * tempa * tempa;
  nm = xke / std::pow(am, 1.5);
  em = em - tempe;
  // An eccentricity driven out of range, or a mean semi-major axis driven below 0.95 Earth radii by drag.
  if (em >= 1.0 || em < -0.001 || am < 0.95) {
    result.status = PropagationStatus::meanEccentricity;
    return result;
  }
  if (em < 1.0e-6)
    em = 1.0e-6;
  mm = mm + no_ * templ;
  double xlm = mm + argpm + nodem;
  nodem = std::fmod(nodem, twoPi);
  argpm = std::fmod(argpm, twoPi);
  xlm = std::fmod(xlm, twoPi);
  mm = std::fmod(xlm - argpm - nodem, twoPi);

  // Lunar-solar periodics.
  double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
  double sinip = std::sin(inclm), cosip = std::cos(inclm);
  double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
  if (deepSpace_) {
    lunarSolarPeriodics(t, ep, xincp, nodep, argpp, mp);
    if (xincp < 0.0) {
      xincp = -xincp;
      nodep = nodep + pi;
      argpp = argpp - pi;
    }
    if (ep < 0.0 || ep > 1.0) {
      result.status = PropagationStatus::perturbedEccentricity;
      return result;
    }
    // The long-period and short-period terms follow the perturbed inclination.
    sinip = std::sin(xincp);
    cosip = std::cos(xincp);
    aycof = -0.5 * j3oj2 * sinip;
    xlcof = -0.25 * j3oj2 * sinip * (3.0 + 5.0 * cosip) /
            (std::fabs(cosip + 1.0) > smallDivisor ? 1.0 + cosip : smallDivisor);
    const double cosisq = cosip * cosip;
    con41 = 3.0 * cosisq - 1.0;
    x1mth2 = 1.0 - cosisq;
    x7thm1 = 7.0 * cosisq - 1.0;
  }

  // Long-period periodics.
  const double axnl = ep * std::cos(argpp);
  double temp = 1.0 / (am * (1.0 - ep * ep));
  const double aynl = ep * std::sin(argpp) + temp * aycof;
  const double xl = mp + argpp + nodep + temp * xlcof * axnl;

  // Kepler's equation for the eccentric longitude, Newton's steps limited to 0.95 radians.
  const double u = std::fmod(xl - nodep, twoPi);
  double eo1 = u;
  double tem5 = 9999.9;
  double sineo1 = 0.0, coseo1 = 0.0;
  for (int iteration = 0; std::fabs(tem5) >= 1.0e-12 && iteration < 10; ++iteration) {
    sineo1 = std::sin(eo1);
    coseo1 = std::cos(eo1);
    tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
    tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
    if (std::fabs(tem5) >= 0.95)
      tem5 = tem5 > 0.0 ? 0.95 : -0.95;
    eo1 = eo1 + tem5;
  }

  // Short-period periodics.
  const double ecose = axnl * coseo1 + aynl * sineo1;
  const double esine = axnl * sineo1 - aynl * coseo1;
  const double el2 = axnl * axnl + aynl * aynl;
  const double pl = am * (1.0 - el2);
  if (pl < 0.0) {
    result.status = PropagationStatus::semiLatusRectum;
    return result;
  }
  const double rl = am * (1.0 - ecose);
  const double rdotl = std::sqrt(am) * esine / rl;
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  temp = esine / (1.0 + betal);
  const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
  const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
  double su = std::atan2(sinu, cosu);
  const double sin2u = (cosu + cosu) * sinu;
  const double cos2u = 1.0 - 2.0 * sinu * sinu;
  temp = 1.0 / pl;
  const double temp1 = 0.5 * j2 * temp;
  const double temp2 = temp1 * temp;
  const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
  su = su - 0.25 * temp2 * x7thm1 * sin2u;
  const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
  const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
  const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / xke;
  const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / xke;

  // Orientation: u towards the satellite, v along its motion.
  const double sinsu = std::sin(su), cossu = std::cos(su);
  const double snod = std::sin(xnode), cnod = std::cos(xnode);
  const double sini = std::sin(xinc), cosi = std::cos(xinc);
  const double xmx = -snod * cosi;
  const double xmy = cnod * cosi;
  const Vector uv{xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu, sini * sinsu};
  const Vector vv{xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu, sini * cossu};
  result.state.position = (mrt * earthRadiusKm) * uv;
  result.state.velocity = kmPerSecond * (mvt * uv + rvdot * vv);
  if (mrt < 1.0)
    result.status = PropagationStatus::decayed;
  return result;
}

} // namespace orbit
