#include "orbit/sgp4.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The propagator against the published verification of the revised SGP4: its 33 element sets (SGP4-VER.TLE) and
// the reference program's output (tcppver.out), both as Debian's python3-sgp4 installs them, and that library,
// run by the Debian python3, for the error codes the reference output does not print.

namespace {

namespace fs = std::filesystem;
using orbit::Propagation;
using orbit::PropagationStatus;
using orbit::Propagator;

// Where python3-sgp4 keeps its data files: asked of the Debian python3, with Debian's path as the fallback.
fs::path verificationDirectory() {
  station::test::ProcessOptions options;
  options.arguments = {"-c", "import os, sgp4; print(os.path.dirname(sgp4.__file__))"};
  const station::test::ProcessResult r = station::test::runProcess("/usr/bin/python3", options);
  std::string dir = r.output.substr(0, r.output.find('\n'));
  if (r.exitStatus == 0 && !dir.empty() && fs::exists(fs::path(dir) / "tcppver.out"))
    return dir;
  return "/usr/lib/python3/dist-packages/sgp4";
}

std::vector<std::string> fileLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Row {
  double minutes = 0.0;
  orbit::Vector position, velocity;
};

struct VerificationSet {
  std::string line1, line2;
  orbit::ElementSet elements;
  std::vector<double> times; // the times the reference program asks for, after the one at epoch
  std::vector<Row> rows;     // the reference rows: the one at epoch first
};

// The times after epoch the reference program steps through: from start to stop by step, the stop itself last.
std::vector<double> stepTimes(double start, double stop, double step) {
  std::vector<double> times;
  double t = start;
  if (std::fabs(t) > 1.0e-8)
    t -= step;
  while (t < stop) {
    t += step;
    if (t > stop)
      t = stop;
    times.push_back(t);
  }
  return times;
}

// The element sets (lines 1 and 2; line 2 carries start, stop and step in minutes after column 69) and, in the
// same order, the reference output: a "NNNNN xx" line, then one row per time (minutes, position km, velocity
// km/s, more columns that are not checked). The rows of a set end where the reference propagation failed.
std::vector<VerificationSet> readVerification(const fs::path& dir) {
  std::vector<VerificationSet> sets;
  const std::vector<std::string> tle = fileLines(dir / "SGP4-VER.TLE");
  for (size_t i = 0; i < tle.size(); ++i) {
    if (tle[i].rfind("1 ", 0) != 0 || i + 1 >= tle.size())
      continue;
    VerificationSet set;
    set.line1 = tle[i].substr(0, 69);
    set.line2 = tle[i + 1].substr(0, 69);
    const orbit::TwoLineResult parsed = orbit::parseTwoLine(set.line1, set.line2, false);
    EXPECT_TRUE(parsed.ok) << set.line1 << ": " << parsed.problem;
    set.elements = parsed.elements;
    std::istringstream range(tle[i + 1].substr(69));
    double start = 0, stop = 0, step = 0;
    range >> start >> stop >> step;
    set.times = stepTimes(start, stop, step);
    sets.push_back(set);
    ++i;
  }

  size_t current = 0;
  bool inSet = false;
  for (const std::string& line : fileLines(dir / "tcppver.out")) {
    std::istringstream in(line);
    std::string first, second;
    in >> first >> second;
    if (second == "xx") {
      current += inSet ? 1 : 0;
      inSet = true;
      EXPECT_LT(current, sets.size());
      if (current < sets.size()) {
        EXPECT_EQ(std::stol(first), sets[current].elements.catalogNumber);
      }
      continue;
    }
    if (!inSet || current >= sets.size() || first.empty())
      continue;
    std::istringstream values(line);
    Row row;
    values >> row.minutes >> row.position.x >> row.position.y >> row.position.z >> row.velocity.x >> row.velocity.y >>
        row.velocity.z;
    sets[current].rows.push_back(row);
  }
  EXPECT_EQ(current + 1, sets.size());
  return sets;
}

// What the library gives for one set at one time: its error code (0 when it propagates) and the state.
struct LibraryAnswer {
  int code = -1;
  orbit::Vector position, velocity;
};

struct Question {
  std::string line1, line2;
  double minutes = 0.0;
};

// Asks the library, run once by the Debian python3, for every question.
std::vector<LibraryAnswer> askLibrary(const std::vector<Question>& questions) {
  station::test::ProcessOptions options;
  options.arguments = {"-c", "import sys\n"
                             "from sgp4.api import Satrec, WGS72\n"
                             "for line in sys.stdin:\n"
                             "    l1, l2, t = line.rstrip('\\n').split('|')\n"
                             "    e, r, v = Satrec.twoline2rv(l1, l2, WGS72).sgp4_tsince(float(t))\n"
                             "    print(e, *('%.17g' % x for x in r + v))\n"};
  for (const Question& q : questions) {
    std::ostringstream line;
    line.precision(17);
    line << q.line1 << '|' << q.line2 << '|' << q.minutes << '\n';
    options.input += line.str();
  }
  options.deadline = std::chrono::seconds(60);
  const station::test::ProcessResult r = station::test::runProcess("/usr/bin/python3", options);
  EXPECT_EQ(r.exitStatus, 0) << r.errorOutput;
  std::vector<LibraryAnswer> answers;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    LibraryAnswer a;
    values >> a.code >> a.position.x >> a.position.y >> a.position.z >> a.velocity.x >> a.velocity.y >> a.velocity.z;
    answers.push_back(a);
  }
  EXPECT_EQ(answers.size(), questions.size());
  answers.resize(questions.size());
  return answers;
}

std::string setName(const VerificationSet& set) {
  return "set " + std::to_string(set.elements.catalogNumber) + " (epoch day " + set.line1.substr(18, 14) + ")";
}

// Every row of every set: position within 1e-6 km and velocity within 1e-9 km/s in each component; a set whose
// reference ends early fails at the next time with the library's error; one that fails at epoch (where the
// reference program prints its row regardless, then nothing) fails there with the library's error.
TEST(Sgp4Verification, EveryRowOfEverySet) {
  const fs::path dir = verificationDirectory();
  ASSERT_TRUE(fs::exists(dir / "SGP4-VER.TLE") && fs::exists(dir / "tcppver.out"))
      << "python3-sgp4's verification files are not in " << dir;
  const std::vector<VerificationSet> sets = readVerification(dir);
  ASSERT_EQ(sets.size(), 33u);

  // Ask the library at epoch, and where a reference stops before its last time, at the first time missing.
  std::vector<Question> questions;
  for (const VerificationSet& set : sets) {
    questions.push_back({set.line1, set.line2, 0.0});
    const size_t done = set.rows.empty() ? 0 : set.rows.size() - 1;
    if (done < set.times.size())
      questions.push_back({set.line1, set.line2, set.times[done]});
  }
  const std::vector<LibraryAnswer> answers = askLibrary(questions);

  size_t question = 0;
  for (size_t i = 0; i < sets.size(); ++i) {
    const VerificationSet& set = sets[i];
    SCOPED_TRACE(setName(set));
    const Propagator propagator(set.elements);
    ASSERT_FALSE(set.rows.empty());

    // The largest difference in any component, and the time of it.
    struct Worst {
      double difference = 0.0, minutes = 0.0;
      void take(double d, double t) {
        if (d > difference)
          *this = {d, t};
      }
    } position, velocity;
    auto compare = [&](const Row& row) {
      const Propagation p = propagator.propagate(row.minutes);
      EXPECT_EQ(p.status, PropagationStatus::ok) << "at " << row.minutes << " min";
      const orbit::Vector dr = p.state.position - row.position, dv = p.state.velocity - row.velocity;
      position.take(std::max({std::fabs(dr.x), std::fabs(dr.y), std::fabs(dr.z)}), row.minutes);
      velocity.take(std::max({std::fabs(dv.x), std::fabs(dv.y), std::fabs(dv.z)}), row.minutes);
    };

    const int atEpoch = answers[question++].code;
    EXPECT_EQ(static_cast<int>(propagator.initialStatus()), atEpoch);
    if (atEpoch == 0)
      compare(set.rows.front());
    const size_t done = set.rows.size() - 1;
    EXPECT_LE(done, set.times.size());
    for (size_t k = 1; k < set.rows.size() && k - 1 < set.times.size(); ++k) {
      EXPECT_DOUBLE_EQ(set.rows[k].minutes, set.times[k - 1]);
      compare(set.rows[k]);
    }
    if (done < set.times.size()) {
      const int expected = answers[question++].code;
      EXPECT_NE(expected, 0) << "the reference stops at " << set.times[done] << " min, the library goes on";
      EXPECT_EQ(static_cast<int>(propagator.propagate(set.times[done]).status), expected)
          << "at " << set.times[done] << " min, where the reference stops";
    }
    EXPECT_LE(position.difference, 1.0e-6) << "position, km, at " << position.minutes << " min";
    EXPECT_LE(velocity.difference, 1.0e-9) << "velocity, km/s, at " << velocity.minutes << " min";
  }
}

// Resonant orbits integrate their resonance in 720-minute steps from epoch, forwards and backwards, where the
// reference rows go only a few steps: up to two months either side against the library (past the steps the
// propagator keeps), with a near-Earth set too.
TEST(Sgp4Propagation, MonthsEitherSideOfEpoch) {
  const std::vector<std::pair<std::string, std::string>> sets = {
      // Molniya, 12-hour resonance
      {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
       "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
      // geosynchronous, 24-hour resonance
      {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
      // near the equator, geosynchronous: the Lyddane form of the lunar-solar terms
      {"1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
       "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"},
      // low Earth orbit
      {"1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
       "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"},
  };
  const double times[] = {-86400.0, -20160.0, -10080.25, -721.5,   -719.0,  -0.5,
                          0.75,     719.0,    721.5,     10080.25, 20160.0, 86400.0};
  std::vector<Question> questions;
  for (const auto& [line1, line2] : sets)
    for (double t : times)
      questions.push_back({line1, line2, t});
  const std::vector<LibraryAnswer> answers = askLibrary(questions);
  for (size_t i = 0; i < questions.size(); ++i) {
    const Question& q = questions[i];
    SCOPED_TRACE(q.line1.substr(2, 5) + " at " + std::to_string(q.minutes) + " min");
    const orbit::TwoLineResult parsed = orbit::parseTwoLine(q.line1, q.line2);
    ASSERT_TRUE(parsed.ok) << parsed.problem;
    const Propagation p = Propagator(parsed.elements).propagate(q.minutes);
    ASSERT_EQ(answers[i].code, 0);
    ASSERT_EQ(p.status, PropagationStatus::ok);
    const orbit::Vector dr = p.state.position - answers[i].position, dv = p.state.velocity - answers[i].velocity;
    EXPECT_LE(std::max({std::fabs(dr.x), std::fabs(dr.y), std::fabs(dr.z)}), 1.0e-6);
    EXPECT_LE(std::max({std::fabs(dv.x), std::fabs(dv.y), std::fabs(dv.z)}), 1.0e-9);
  }
}

// Elements the theory cannot start from give their error at every time, and no numbers made of them.
TEST(Sgp4Propagation, ElementsOutOfRange) {
  struct Case {
    double eccentricity, meanMotion;
    PropagationStatus status;
  };
  for (const Case& c :
       {Case{1.0, 2.0, PropagationStatus::meanEccentricity}, Case{1.5, 2.0, PropagationStatus::meanEccentricity},
        Case{-0.01, 15.0, PropagationStatus::meanEccentricity}, Case{0.001, 0.0, PropagationStatus::meanMotion},
        Case{0.001, -15.0, PropagationStatus::meanMotion}}) {
    SCOPED_TRACE("eccentricity " + std::to_string(c.eccentricity) + ", mean motion " + std::to_string(c.meanMotion));
    orbit::ElementSet e;
    e.epochYear = 2026;
    e.epochDay = 355.5;
    e.inclinationDeg = 51.6;
    e.eccentricity = c.eccentricity;
    e.meanMotion = c.meanMotion;
    const Propagator propagator(e);
    EXPECT_EQ(propagator.initialStatus(), c.status);
    for (double t : {-100.0, 0.0, 100.0})
      EXPECT_EQ(propagator.propagate(t).status, c.status);
  }
}

} // namespace
