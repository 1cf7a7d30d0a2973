// The updater on files in a temporary directory: the configuration, the element-set table and the update of
// the orbit file, driven through the Updater itself.

#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "runtime/failure.h"
#include "support/fake_console.h"
#include "support/station_directory.h"
#include "teb/updater.h"
#include "teb_bulletin.h"

namespace station::test {
namespace {

// A station directory whose TEB.CFG names it as the orbit directory and BULLETIN.TXT in it as the bulletin.
class UpdaterFiles : public ::testing::Test {
protected:
  // Both paths are absolute, because the Updater runs inside the test process, whose working
  // directory is not the station. A test that calls this again replaces the configuration written
  // by SetUp.
  void writeConfig(const std::string& orbitDirectory) {
    station.write("TEB.CFG",
                  orbitDirectory + " ;orbit file\r\n" + station.file("BULLETIN.TXT").string() + " ;bulletin\r\n");
  }
  void SetUp() override { writeConfig(station.path().string()); }

  // This updater shares the fixture's channels. The tests that call run in a loop build their own
  // Channels and Updater for each case, so that no case starts with what an earlier one left
  // there.
  Updater makeUpdater() { return Updater(console.console, channels, station.file("TEB.CFG").string()); }

  StationDirectory station;
  FakeConsole console;
  Channels channels;
};

// Blanks around an item are dropped and the text after its semicolon is ignored. The third line
// has no semicolon and does no harm, since only two items are read.
TEST_F(UpdaterFiles, ReadsTheTwoSettingsUpToTheirSemicolons) {
  station.write("TEB.CFG", "C:\\IT ; where the tracker lives\r\n  ELEMENTS.TXT;\r\nignored line without semicolon\r\n");
  Updater updater = makeUpdater();
  const UpdaterConfig config = updater.readUpdaterConfig();
  EXPECT_EQ(config.orbitDirectory, "C:\\IT");
  EXPECT_EQ(config.bulletinFile, "ELEMENTS.TXT");

  // The same updater sees the new contents, so the settings are read from the file at each call.
  // Nothing before the semicolon is a valid, empty item.
  station.write("TEB.CFG", ";the root\r\nB.TXT;\r\n");
  EXPECT_EQ(updater.readUpdaterConfig().orbitDirectory, "");
}

// A mean anomaly, epoch revolution or eccentricity of 0 drops a set, but a decay rate of 0 does
// not. Two dropped sets stand between the two good ones, so 33333 lands in slot 1 only if both
// gave their slot back; the dropped set at the end must not be counted either.
TEST_F(UpdaterFiles, KeepsOnlySetsWithEveryElementAndReusesTheSlotOfADroppedOne) {
  BulletinSet first{.catalogNumber = "11111", .epochRevolution = "101"};
  BulletinSet noAnomaly{.catalogNumber = "22222", .meanAnomaly = "0.0000", .epochRevolution = "202"};
  BulletinSet noDecay{.catalogNumber = "33333", .decayRate = "0.0", .epochRevolution = "303"};
  BulletinSet noRevolution{.catalogNumber = "44444", .epochRevolution = "0"};
  BulletinSet noEccentricity{.catalogNumber = "55555", .eccentricity = "0.0000000"};
  station.write("BULLETIN.TXT", bulletinText({first, noAnomaly, noRevolution, noDecay, noEccentricity}));
  Updater updater = makeUpdater();
  updater.scanBulletin(station.file("BULLETIN.TXT").string());

  ASSERT_EQ(updater.setCount(), 2);
  const BulletinElements& kept = updater.elementSets()[0];
  // Catalogue numbers are held in single precision. That is exact for whole numbers up to
  // 16777216, so comparing five-digit numbers with == is sound.
  EXPECT_EQ(kept.catalogNumber, 11111.0f);
  EXPECT_EQ(kept.epoch, 93135.5);
  EXPECT_EQ(kept.inclination, 26.8126);
  EXPECT_EQ(kept.rightAscension, 220.4387);
  EXPECT_EQ(kept.eccentricity, 0.60198);
  EXPECT_EQ(kept.argumentOfPerigee, 212.534);
  EXPECT_EQ(kept.meanAnomaly, 82.519);
  EXPECT_EQ(kept.meanMotion, 2.05873432);
  EXPECT_EQ(kept.decayRate, static_cast<float>(-6.3e-07));
  EXPECT_EQ(kept.epochRevolution, 101.0f);
  EXPECT_EQ(updater.elementSets()[1].catalogNumber, 33333.0f);
  EXPECT_EQ(updater.elementSets()[1].decayRate, 0.0f);
}

// 250 sets are more than the 189 records a run can update, so the table's size must not be tied to
// the orbit file's. Set i carries 10000 + i, which makes the last one 10249.
TEST_F(UpdaterFiles, HoldsEverySetOfALongBulletin) {
  std::vector<BulletinSet> sets(250);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    sets[i].catalogNumber = std::to_string(10000 + i);
  }
  station.write("BULLETIN.TXT", bulletinText(sets));
  Updater updater = makeUpdater();
  updater.scanBulletin(station.file("BULLETIN.TXT").string());
  ASSERT_EQ(updater.setCount(), 250);
  EXPECT_EQ(updater.elementSets()[249].catalogNumber, 10249.0f);
}

// Day zero is the day before 1 January, so that adding a day of the year, which counts from 1,
// gives the date directly. The list covers 1993 to 2002; other years come from the calendar alone.
TEST(UpdaterEpochs, DayZeroOfEveryYearComesFromTheCalendarAndAgreesWithTheTable) {
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(yearStartDay(1993 + k), yearStartList[static_cast<std::size_t>(k)]) << 1993 + k;
  }
  EXPECT_EQ(yearStartDay(1958), 36203); // 1 January 1958 is MJD 36204
  EXPECT_EQ(yearStartDay(2025), 60675); // 1 January 2025 is MJD 60676
}

TEST_F(UpdaterFiles, TurnsAnEpochIntoAModifiedJulianDate) {
  const Updater updater = makeUpdater();
  EXPECT_EQ(updater.yearStartTable(), yearStartList);
  // An epoch is the two-digit year times 1000 plus the day of the year. Years 57 to 99 belong to
  // 19xx and 0 to 56 to 20xx: 57001 is 1 January 1957, while 56366 is the last day of 2056. 0.5 is
  // day 0.5 of 2000, and 92366.75 lies in the year before the list begins.
  const std::vector<std::pair<double, double>> epochs{
      {93135.5, 49122.5}, {93136.0, 49123.0}, {99365.25, 51543.25},
      {0.5, 51543.5},     {1001.0, 51910.0},  {24001.0, 60310.0}, // 1 January 2024
      {56366.0, 72363.0}, {57001.0, 35839.0}, {92366.75, 48987.75}};
  for (const auto& [epoch, date] : epochs) {
    EXPECT_EQ(updater.epochDayNumber(epoch), date) << std::fixed << epoch;
  }
  // Year 0 marks an epoch outside 0 to 99999.99..., which run passes over. -0.5 matters because
  // cutting -0.5 / 1000 to a whole number gives 0, which would pass for the year 2000.
  for (const double epoch : {-1.0, -0.5, 100000.0, 1e300, HUGE_VAL}) {
    EXPECT_EQ(epochYear(epoch), 0) << epoch;
  }
  EXPECT_EQ(epochYear(99999.99), 1999);
  EXPECT_EQ(epochYear(0.0), 2000);
}

// -2 is 0xFFFFFFFE, 1.0f is 0x3F800000 and 49122.5 is 0x40E7FC5000000000, each reversed byte by
// byte. The explicit lengths keep the zero bytes in the expected strings.
TEST(UpdaterBytes, NumbersAreWrittenLeastSignificantByteFirst) {
  EXPECT_EQ(int32Bytes(12345), std::string("\x39\x30\x00\x00", 4));
  EXPECT_EQ(int32Bytes(-2), std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(singleBytes(1.0f), std::string("\x00\x00\x80\x3F", 4));
  EXPECT_EQ(doubleBytes(49122.5), std::string("\x00\x00\x00\x00\x50\xFC\xE7\x40", 8));
}

// One bulletin against one orbit file; `written` names each record that must hold a set, by the revolution
// number that set brings. Every other byte of the file must stay as it was.
struct UpdateCase {
  std::string name;
  std::vector<BulletinSet> sets;
  std::optional<std::vector<std::string>> records; // catalogue texts; none: no IT.ORB at all
  // Keys are record numbers counted from 1. An empty map demands that no record changes.
  std::map<int, int32_t> written;
  std::size_t cutTo = 0;       // the file is cut to this length before the run (0: whole)
  std::size_t lengthAfter = 0; // the file's length after the run (0: as before)
};

// Record n carries 20000 + n, so a catalogue number tells its record: 20189 sits in record 189.
std::vector<std::string> numberedCatalogue(int count) {
  std::vector<std::string> texts;
  for (int n = 1; n <= count; ++n) {
    texts.push_back(std::to_string(20000 + n));
  }
  return texts;
}

// Each case runs the whole update and compares the file before and after. Matching goes by the
// number and not the text, so "011111" answers to 11111, and every record with that number is
// written. The scan ends at record 189: in the file of 200 records, the sets for 190 and 200 find
// nothing.
TEST_F(UpdaterFiles, WritesExactlyTheRecordsThatMatch) {
  const std::vector<std::string> three{"11111", "22222", "33333"};
  // In the comma case "2,05873432" counts as two items, so each later value moves one place on.
  // The decay rate 1.2e-04 is then taken as the epoch revolution: it is not 0, so the set is kept,
  // but as a whole number it is written as 0. The second set is read correctly again.
  const std::vector<UpdateCase> cases{
      {"keyword in mixed case",
       {{.keyword = "sAtElLiTe:", .catalogNumber = "11111", .epochRevolution = "101"}},
       three,
       {{1, 101}}},
      {"keyword without its colon", {{.keyword = "Satellite", .catalogNumber = "11111"}}, three, {}},
      {"mean anomaly 0, decay rate 0, epoch revolution 0",
       {{.catalogNumber = "11111", .meanAnomaly = "0.0000", .epochRevolution = "101"},
        {.catalogNumber = "22222", .decayRate = "0.0", .epochRevolution = "202"},
        {.catalogNumber = "33333", .epochRevolution = "0"}},
       three,
       {{2, 202}}},
      {"the same satellite twice: the later set wins",
       {{.catalogNumber = "22222", .epochRevolution = "201"}, {.catalogNumber = "22222", .epochRevolution = "202"}},
       three,
       {{2, 202}}},
      {"two records with one catalogue number",
       {{.catalogNumber = "11111", .epochRevolution = "101"}},
       std::vector<std::string>{"11111", "22222", "11111"},
       {{1, 101}, {3, 101}}},
      {"blank and non-numeric catalogue texts",
       {{.catalogNumber = "11111", .epochRevolution = "101"}},
       std::vector<std::string>{"", "AB1111", "011111"},
       {{3, 101}}},
      {"200 records: the 190th is never touched",
       {{.catalogNumber = "20189", .epochRevolution = "189"},
        {.catalogNumber = "20190", .epochRevolution = "190"},
        {.catalogNumber = "20200", .epochRevolution = "200"}},
       numberedCatalogue(200),
       {{189, 189}}},
      {"a partial last record is lengthened",
       {{.catalogNumber = "33333", .epochRevolution = "303"}},
       three,
       {{3, 303}},
       recordStartAt(3) + 40,
       recordStartAt(3) + 133},
      {"a partial catalogue text reads its missing bytes as zero",
       {{.catalogNumber = "333", .epochRevolution = "303"}},
       std::vector<std::string>{"11111", "333333"},
       {{2, 303}},
       recordStartAt(2) + 24,
       recordStartAt(2) + 133},
      {"a file shorter than 323 bytes", {{.catalogNumber = "11111"}}, std::vector<std::string>{}, {}, 300},
      {"a file of just the header and one byte", {{.catalogNumber = "11111"}}, three, {}, 323},
      {"no IT.ORB: created empty", {{.catalogNumber = "11111"}}, std::nullopt, {}},
      {"an epoch that names no year is passed over",
       {{.catalogNumber = "11111", .epoch = "-1234.5"}, {.catalogNumber = "22222", .epochRevolution = "202"}},
       three,
       {{2, 202}}},
      {"a comma in a value line shifts the set's later fields",
       {{.catalogNumber = "11111",
         .meanMotion = "2,05873432",
         .decayRate = "1.2e-04",
         .epochRevolution = "101",
         .decayRateUnit = ""},
        {.catalogNumber = "22222", .epochRevolution = "202"}},
       three,
       {{1, 0}, {2, 202}}},
      {"a keyword among the items of a set is data",
       {{.catalogNumber = "11111", .epoch = "SATELLITE:", .epochRevolution = "101"},
        {.catalogNumber = "22222", .epochRevolution = "202"}},
       three,
       {{2, 202}}},
  };
  for (const UpdateCase& test : cases) {
    SCOPED_TRACE(test.name);
    station.write("BULLETIN.TXT", bulletinText(test.sets));
    // The file of the case before must go, or the case without an IT.ORB would find one and never
    // show that it is created.
    std::filesystem::remove(station.file("IT.ORB"));
    std::string before;
    if (test.records) {
      before = orbitFileBytes(*test.records);
      if (test.cutTo != 0) {
        // The cut comes after the whole file is built, so the bytes that remain are the same as in
        // an uncut file. Without records the file is a bare header of 322 bytes, cut to 300.
        before.resize(test.cutTo);
      }
      station.write("IT.ORB", before);
    }

    Channels caseChannels;
    Updater updater(console.console, caseChannels, station.file("TEB.CFG").string());
    updater.run();

    ASSERT_TRUE(station.exists("IT.ORB"));
    const std::string after = station.read("IT.ORB");
    // A record cut short grows only to the end of its last field, offset 133, and not to the full
    // 159 bytes. Record 3 starts at 322 + 2 * 159 = 640, so a file cut to 680 bytes ends up with
    // 773. Without an IT.ORB, before is empty and the new file must be too.
    EXPECT_EQ(after.size(), test.lengthAfter != 0 ? test.lengthAfter : before.size());
    std::vector<int> written;
    for (const auto& [record, revolution] : test.written) {
      written.push_back(record);
      EXPECT_EQ(int32At(after, recordStartAt(record) + 129), revolution) << "record " << record;
      // One value serves all cases, because each set that is expected to be written keeps the
      // default epoch 93135.5.
      EXPECT_EQ(doubleAt(after, recordStartAt(record) + 61), 49122.5);
    }
    expectOnlyElementFieldsChanged(before, after, written);
  }
}

// A missing directory, and an IT.ORB that is no file: the run stops before anything is written or made.
TEST_F(UpdaterFiles, AnOrbitFileThatCannotBeOpenedStopsTheRun) {
  station.write("BULLETIN.TXT", bulletinText({BulletinSet{}}));
  const std::vector<std::pair<std::string, std::string_view>> cases{
      {"a directory that does not exist", message::pathNotFound},
      {"IT.ORB a directory", message::pathFileAccessError},
      {"IT.ORB a FIFO", message::pathFileAccessError}};
  // The name also selects the setup. A renamed case would meet an empty directory, where the run
  // creates IT.ORB and does not fail.
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    // The orbit directory is separate from the station, so the configuration and the bulletin stay
    // readable and only the orbit file can stop the run.
    StationDirectory orbit;
    writeConfig(orbit.path().string() + (name.starts_with("a directory") ? "\\NOWHERE" : ""));
    if (name == "IT.ORB a directory") {
      std::filesystem::create_directory(orbit.file("IT.ORB"));
    } else if (name == "IT.ORB a FIFO") {
      // Opening a FIFO for reading normally waits for a writer, and here none comes. A run that
      // opened it that way would hang the test and not just fail it.
      ASSERT_EQ(::mkfifo(orbit.file("IT.ORB").c_str(), 0644), 0);
    }
    Channels caseChannels;
    Updater updater(console.console, caseChannels, station.file("TEB.CFG").string());
    try {
      updater.run();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(orbit.file("NOWHERE")));
  }
}

// Whatever the bulletin and the orbit file hold, the run ends and only element fields of records 1-189 change.
TEST_F(UpdaterFiles, NoBulletinOrOrbitFileWritesOutsideTheElementFields) {
  // The fixed seed and the plain remainder make the same inputs on each platform, so a failing run
  // number can be repeated.
  std::mt19937 random(7);
  // The pieces are chosen to upset the reading of items: keywords, separators, single line ends,
  // quotes, control characters and parts of numbers. The last one needs its length given, since a
  // literal "\0" alone would make an empty string.
  const std::vector<std::string> pieces{"Satellite: X\r\n",
                                        "SATELLITE:",
                                        ",",
                                        "\r\n",
                                        "\n",
                                        "\x1A",
                                        "\"",
                                        " ",
                                        "1",
                                        "20005",
                                        "-",
                                        "E",
                                        "9",
                                        ".",
                                        "&H",
                                        "93135.5",
                                        std::string("\0", 1)};
  for (int run = 0; run < 40; ++run) {
    std::string bulletin;
    for (int i = 0; i < 400; ++i) {
      bulletin += pieces[random() % pieces.size()];
    }
    // A sound set follows the random text, so a run that gets that far has something to write and
    // the check below is not idle.
    station.write("BULLETIN.TXT", bulletin + bulletinText({BulletinSet{.catalogNumber = "20005"}}));
    std::vector<std::string> catalogue = numberedCatalogue(195);
    // 0x4E25 is 20005, so records 4 and 5 both name the satellite, one in hexadecimal and one in
    // decimal. The text fills the 6 characters exactly.
    catalogue[3] = "&H4E25"; // 20005 once more
    std::string before = orbitFileBytes(catalogue, static_cast<unsigned>(run));
    // Up to 399 bytes go, at most two whole records and part of a third. At least 192 of the 195
    // stay whole, so the file always reaches past record 189.
    before.resize(before.size() - random() % 400);
    station.write("IT.ORB", before);

    Channels runChannels;
    Updater updater(console.console, runChannels, station.file("TEB.CFG").string());
    try {
      updater.run();
    } catch (const Failure& failure) {
      // Running out of input inside a set is the one failure allowed here; an exception of another
      // type is not caught and fails the test.
      EXPECT_EQ(failure.message(), message::inputPastEnd);
    }
    // All of records 1 to 189 may have their element fields changed, whichever of them match. From
    // record 190 on each byte must be as before.
    std::vector<int> records(189);
    std::iota(records.begin(), records.end(), 1);
    expectOnlyElementFieldsChanged(before, station.read("IT.ORB"), records);
  }
}

} // namespace
} // namespace station::test
