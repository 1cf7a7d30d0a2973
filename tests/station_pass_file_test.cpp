// The pass file: its lines, loading it into the pass table and writing it back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "station/pass_file.h"
#include "support/failure_message.h"
#include "support/station_directory.h"

namespace station {
namespace {

using test::failureOf;

class PassFileTest : public testing::Test {
protected:
  test::StationDirectory station;
  test::CurrentDirectory inStation{station.path()};
  Channels channels;
  PassTable table;
  int32_t count = -1;
};

const std::string times = "01 Jan 04 00:00:00   01 Jan 04 00:20:00    45";

TEST(PassLine, FieldsInTheirPlaces) {
  const struct {
    double aos, duration, status;
    std::string line;
  } cases[] = {
      {163284003, 1200, 1, "AO-10,163284003, 1200," + times + ", 1 "},
      {5, 59.5, 0, "AO-10,        5,   60," + times + ", 0 "},
      {5, 0, -1, "AO-10,        5,    0," + times + ",-1 "},
      {5, 0, 2, "AO-10,        5,    0," + times + ", 2 "},
      {5, 0, 3, "AO-10,        5,    0," + times + ", 3 "},
      {1234567890, 123456, 0, "AO-10,%1234567890,%123456," + times + ", 0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatPassLine("AO-10", c.aos, c.duration, times, c.status), c.line);
  }
  // The scheduler's AOS is written to the second, as read.
  EXPECT_EQ(formatPassLine(PassRecord{"UO-11", 219892345, 600, "t", -1}), "UO-11,219892345,  600,t,-1 ");
}

TEST_F(PassFileTest, WrittenLinesReadBackToTheSameValues) {
  std::string file;
  const double statuses[] = {-1, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    file += formatPassLine("SAT" + std::to_string(i), 163284003 + i, 1200 + i, times, statuses[i]) + "\r\n";
  }
  station.write("AOS.DMP", file);
  readPassFile(channels, table, count);
  ASSERT_EQ(count, 5);
  // AOS values that single precision cannot hold (163284003 to 163284007 all lie between two of its values)
  // are held to the second.
  EXPECT_EQ(table[1], (PassRecord{"SAT0", 163284003, 1200, times, -1}));
  EXPECT_EQ(table[5], (PassRecord{"SAT4", 163284007, 1204, times, 3}));
  EXPECT_EQ(table[6], PassRecord{});
  // Written back, the file is what it was, byte for byte.
  writePassFile(channels, table, count);
  EXPECT_EQ(station.read("AOS.DMP"), file);
}

TEST_F(PassFileTest, ItemsFormOneStream) {
  // Blanks around items go; a record may go on over the next line; 1Ah ends the file.
  station.write("AOS.DMP", "  AO-10 , 100,  20, a b \r\n 1 \r\nFO-20,200,30,\"c,d\",2\r\n\x1a"
                           "junk");
  readPassFile(channels, table, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[1], (PassRecord{"AO-10", 100, 20, "a b", 1}));
  EXPECT_EQ(table[2], (PassRecord{"FO-20", 200, 30, "c,d", 2}));
}

TEST_F(PassFileTest, TextFieldsAreWrittenSoTheRecordReadsBackWhole) {
  // A hand-edited file may hold a quoted text with a comma; a listing may start a name with a quote. Written as
  // they are, either would split or join records for the next reader.
  // A double quote inside a field changes nothing on reading and is written as held.
  station.write("AOS.DMP", "\"AO,10\",100,20,\"a,b\r\nc\",1\r\nFO\"20,200,30,t \"x\" \",2\r\n");
  readPassFile(channels, table, count);
  ASSERT_EQ(count, 2);
  table[1].satellite.insert(0, " \"\"");
  writePassFile(channels, table, count);
  EXPECT_EQ(station.read("AOS.DMP"),
            "   AO 10,      100,   20,a b  c, 1 \r\nFO\"20,      200,   30,t \"x\" \", 2 \r\n");
  readPassFile(channels, table, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[1], (PassRecord{"AO 10", 100, 20, "a b  c", 1}));
  EXPECT_EQ(table[2], (PassRecord{"FO\"20", 200, 30, "t \"x\" \"", 2}));
}

TEST_F(PassFileTest, ACommaInTheTimesShiftsTheItems) {
  station.write("AOS.DMP", "AO-10,100,20,a,b,1\r\nFO-20,30,t,2\r\n");
  readPassFile(channels, table, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[1], (PassRecord{"AO-10", 100, 20, "a", 0})); // "b" read as a number is 0
  EXPECT_EQ(table[2], (PassRecord{"1", 0, 30, "t", 2}));
}

TEST_F(PassFileTest, Failures) {
  EXPECT_EQ(failureOf([&] { readPassFile(channels, table, count); }), "File not found");
  // A failure ends the program, which closes every channel; here the test closes them.
  station.write("AOS.DMP", "AO-10,100,20,t, 1 \r\n\r\n");
  EXPECT_EQ(failureOf([&] { readPassFile(channels, table, count); }), "Input past end of file");
  channels.closeAllFiles();
  station.write("AOS.DMP", "AO-10,100,20");
  EXPECT_EQ(failureOf([&] { readPassFile(channels, table, count); }), "Input past end of file");
  channels.closeAllFiles();
  station.write("AOS.DMP", "");
  readPassFile(channels, table, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(table.capacity(), 500);
}

// The page's reading of the same bytes: the records zav loads, and where zav would stop, the record cut short.
TEST_F(PassFileTest, ThePageReadsWhatZavLoadsAndReportsWhereItWouldStop) {
  const struct {
    std::string file;
    std::vector<PassRecord> records;
    std::optional<UnreadableLine> cut;
  } cases[] = {
      {"  AO-10 , 100,  20, a b \r\n 1 \r\nFO-20,200,30,\"c,d\",2\r\n\x1ajunk",
       {{"AO-10", 100, 20, "a b", 1}, {"FO-20", 200, 30, "c,d", 2}},
       {}},
      {"AO-10,100,20,t, 1 \r\n\r\n", {{"AO-10", 100, 20, "t", 1}}, UnreadableLine{2, "", "the record is cut short"}},
      {"AO-10,100,20", {}, UnreadableLine{1, "AO-10,100,20", "the record is cut short"}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FileReading<PassRecord> expected(c.records.begin(), c.records.end());
    if (c.cut) {
      expected.emplace_back(*c.cut);
    }
    EXPECT_EQ(readPassRecords(c.file), expected);
    station.write("AOS.DMP", c.file);
    if (c.cut) {
      EXPECT_EQ(failureOf([&] { readPassFile(channels, table, count); }), "Input past end of file");
      channels.closeAllFiles();
    } else {
      readPassFile(channels, table, count);
      ASSERT_EQ(count, static_cast<int32_t>(c.records.size()));
      for (int32_t i = 1; i <= count; ++i) {
        EXPECT_EQ(table[i], c.records[static_cast<std::size_t>(i - 1)]);
      }
    }
  }
}

TEST_F(PassFileTest, TheTableHoldsEveryRecord) {
  for (const int32_t records : {500, 501, 1200}) {
    std::string file;
    for (int32_t i = 1; i <= records; ++i) {
      file += formatPassLine("S", i, 10, "t", 0) + "\r\n";
    }
    station.write("AOS.DMP", file);
    readPassFile(channels, table, count);
    EXPECT_EQ(count, records);
    EXPECT_EQ(table.capacity(), std::max(records, tableCapacity));
    EXPECT_EQ(table[records].aos, records);
    writePassFile(channels, table, count);
    EXPECT_EQ(station.read("AOS.DMP"), file);
  }
}

} // namespace
} // namespace station
