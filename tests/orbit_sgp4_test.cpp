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

// The error code the library gives for each (set, minutes) asked, 0 when it propagates.
std::vector<int> libraryCodes(const std::vector<VerificationSet>& sets,
                              const std::vector<std::pair<size_t, double>>& asked) {
  station::test::ProcessOptions options;
  options.arguments = {"-c", "import sys\n"
                             "from sgp4.api import Satrec, WGS72\n"
                             "for line in sys.stdin:\n"
                             "    l1, l2, t = line.rstrip('\\n').split('|')\n"
                             "    print(Satrec.twoline2rv(l1, l2, WGS72).sgp4_tsince(float(t))[0])\n"};
  for (const auto& [index, minutes] : asked) {
    std::ostringstream line;
    line.precision(17);
    line << sets[index].line1 << '|' << sets[index].line2 << '|' << minutes << '\n';
    options.input += line.str();
  }
  options.deadline = std::chrono::seconds(60);
  const station::test::ProcessResult r = station::test::runProcess("/usr/bin/python3", options);
  EXPECT_EQ(r.exitStatus, 0) << r.errorOutput;
  std::vector<int> codes;
  std::istringstream in(r.output);
  for (int code; in >> code;)
    codes.push_back(code);
  EXPECT_EQ(codes.size(), asked.size());
  codes.resize(asked.size(), -1);
  return codes;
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
  std::vector<std::pair<size_t, double>> asked;
  for (size_t i = 0; i < sets.size(); ++i) {
    asked.push_back({i, 0.0});
    const size_t done = sets[i].rows.empty() ? 0 : sets[i].rows.size() - 1;
    if (done < sets[i].times.size())
      asked.push_back({i, sets[i].times[done]});
  }
  const std::vector<int> codes = libraryCodes(sets, asked);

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

    const int atEpoch = codes[question++];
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
      const int expected = codes[question++];
      EXPECT_NE(expected, 0) << "the reference stops at " << set.times[done] << " min, the library goes on";
      EXPECT_EQ(static_cast<int>(propagator.propagate(set.times[done]).status), expected)
          << "at " << set.times[done] << " min, where the reference stops";
    }
    EXPECT_LE(position.difference, 1.0e-6) << "position, km, at " << position.minutes << " min";
    EXPECT_LE(velocity.difference, 1.0e-9) << "velocity, km/s, at " << velocity.minutes << " min";
  }
}

} // namespace
