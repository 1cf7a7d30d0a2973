// The converter's settings and its two listing readers, from DRIM.CFG and SCHEDULE.DMP to the lines of AOS.DMP.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drim_rig.h"
#include "runtime/failure.h"

namespace station {
namespace {

using test::dosLines;
using test::itpassLine;
using test::Rig;
using test::scheduleHeadings;
using test::scheduleLine;

// Each row is one whole converter run: the settings and the listing are written to disk, run()
// picks a reader by the first listing line, drops passes below the minimum elevation, sorts the
// rest by AOS and writes AOS.DMP. The tests after the table take single steps of that path
// (settings, form, dates) and then the failures that stop it. Each case that needs a converter
// builds its own Rig, so no file and no converter state passes from one case to the next.
struct ListingCase {
  std::string_view name;
  std::string config;
  // Lines without their ends. dosLines() adds CR LF to each, so an element "" becomes an empty
  // line in the file and is not lost.
  std::vector<std::string> listing;
  // The records in order of AOS, which need not be the order of the listing, each with the blank
  // that follows its priority figure in the file.
  std::vector<std::string> passFile;
};

TEST(ConverterReaders, ListingsBecomePassFiles) {
  // The ordinary pass that several rows share. It must come through unchanged whatever stands
  // around it.
  const std::string uo11 = itpassLine("UO-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "45");
  // AOS is a count of seconds. The last digit of the year gives 6 * 365 days, 20 December is day
  // 354, and 2544 * 86400 + 36930 (for 10:15:30) = 219838530. The duration is LOS minus AOS, here
  // 13 min 40 s = 820, set right in five places.
  const std::string uo11Record = "UO-11,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 0 ";
  // Some expected figures come from fields that are no proper dates. DEC in capitals counts as
  // January: 2190 + 20 = 2210 days give 190980930, which sorts that pass ahead of UO-11. A line of
  // sevens is day 77 of January in year 7 at 77:77:77, so (2555 + 77) * 86400 + 281897 =
  // 227686697. An empty schedule line is day 0 of year 0, hence AOS 0. The row with binary bytes
  // passes their length, 9, because the last is a zero byte at which a plain literal would end.
  const std::vector<ListingCase> cases = {
      {"the ITPASS line and the seven after it are skipped, the eighth is a pass",
       "; no priority\r\n5\r\n",
       {"ITPASS  Satellite pass predictions", itpassLine("XX-1", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "50"),
        itpassLine("XX-2", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "50"), "",
        itpassLine("XX-4", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "50"), "Name    Orbit",
        itpassLine("XX-6", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "50"),
        itpassLine("XX-7", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "50"), uo11,
        itpassLine("RS-12", "20 Dec 26 12:00:00", "20 Dec 26 12:10:00", "30")},
       {uo11Record, "RS-12,219844800,  600,20 DEC 26 12:00:00   20 DEC 26 12:10:00    30, 0 "}},
      {"lines with Up anywhere and empty lines are no passes, even at minimum elevation 0",
       "; no priority\r\n0\r\n",
       {itpassLine("KO-25", "20 Dec 26 09:00:00", "20 Dec 26 09:10:00", "60", "  301 Up"), "", "     ", uo11,
        itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "Up")},
       {uo11Record}},
      {"an elevation equal to the minimum qualifies, one less does not",
       "; no priority\r\n10\r\n",
       {itpassLine("RS-12", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", " 9"),
        itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "10"),
        itpassLine("FO-29", "20 Dec 26 12:00:00", "20 Dec 26 12:10:00", "45")},
       {"AO-16,219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    10, 0 ",
        "FO-29,219844800,  600,20 DEC 26 12:00:00   20 DEC 26 12:10:00    45, 0 "}},
      {"the elevation figure is compared unrounded: .6 lies below a minimum of 1",
       "; no priority\r\n1\r\n",
       {itpassLine("RS-12", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", ".6"),
        itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "1.")},
       {"AO-16,219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    1., 0 "}},
      {"a one-digit day written with a leading blank shows as 0 and the digit",
       "; no priority\r\n5\r\n",
       {itpassLine("fo-29", " 5 Jan 27 00:10:00", " 5 Jan 27 00:20:00", "30")},
       {"FO-29,221184600,  600,05 JAN 27 00:10:00   05 JAN 27 00:20:00    30, 0 "}},
      {"a month in capitals is not found among the mixed-case names and counts as January",
       "; no priority\r\n5\r\n",
       {uo11, itpassLine("AO-16", "20 DEC 26 10:15:30", "20 DEC 26 10:29:10", "45")},
       {"AO-16,190980930,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 0 ", uo11Record}},
      {"a comma splits a line and the part after it is a line of its own",
       "; no priority\r\n5\r\n",
       {itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "30") + "," +
        itpassLine("RS-12", "20 Dec 26 12:00:00", "20 Dec 26 12:10:00", "40")},
       {"AO-16,219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    30, 0 ",
        "RS-12,219844800,  600,20 DEC 26 12:00:00   20 DEC 26 12:10:00    40, 0 "}},
      {"a pass over New Year lasts 720 seconds",
       "; no priority\r\n5\r\n",
       {itpassLine("AO-16", "31 Dec 25 23:55:00", " 1 Jan 26 00:07:00", "20")},
       {"AO-16,189302100,  720,31 DEC 25 23:55:00   01 JAN 26 00:07:00    20, 0 "}},
      {"passes with equal AOS keep the order of the listing",
       "; no priority\r\n5\r\n",
       {itpassLine("AO-16", "20 Dec 26 12:00:00", "20 Dec 26 12:10:00", "30"),
        itpassLine("RS-12", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "30"),
        itpassLine("UO-11", "20 Dec 26 11:00:00", "20 Dec 26 11:12:00", "30"),
        itpassLine("FO-29", "20 Dec 26 11:00:00", "20 Dec 26 11:14:00", "30")},
       {"RS-12,219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    30, 0 ",
        "UO-11,219841200,  720,20 DEC 26 11:00:00   20 DEC 26 11:12:00    30, 0 ",
        "FO-29,219841200,  840,20 DEC 26 11:00:00   20 DEC 26 11:14:00    30, 0 ",
        "AO-16,219844800,  600,20 DEC 26 12:00:00   20 DEC 26 12:10:00    30, 0 "}},
      {"Itpass names are capitals, so a priority name in small letters matches none",
       "uo-11 ; priority\r\n5\r\n",
       {itpassLine("uo-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "45")},
       {uo11Record}},
      {"a name written in small letters in the listing is the priority satellite in capitals",
       "UO-11 ; priority\r\n5\r\n",
       {itpassLine("uo-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "45"),
        itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "30")},
       {"UO-11,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 1 ",
        "AO-16,219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    30, 0 "}},
      {"a line cut short before its elevation is a pass at minimum elevation 0",
       "; no priority\r\n0\r\n",
       {itpassLine("UO-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "", "")},
       {"UO-11,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    , 0 "}},
      {"binary bytes in unused columns change nothing, and a 1Ah byte ends the listing",
       "; no priority\r\n5\r\n",
       {itpassLine("UO-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "45", std::string("  \x1b[2J\xff\x01\0", 9)),
        std::string("\x1a") + itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "30")},
       {uo11Record}},
      {"a very long line is read like any other, and a line of digits is a pass at whatever times it gives",
       "; no priority\r\n5\r\n",
       {itpassLine("UO-11", "20 Dec 26 10:15:30", "20 Dec 26 10:29:10", "45", std::string(70000, 'x')),
        std::string(70000, '7')},
       {uo11Record, "777777,227686697,    0," + std::string(18, '7') + "   " + std::string(18, '7') + "    77, 0 "}},
      {"a LOS before its AOS gives a negative duration",
       "; no priority\r\n5\r\n",
       {itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 10:59:00", "30")},
       {"AO-16,219841200,  -60,20 DEC 26 11:00:00   20 DEC 26 10:59:00    30, 0 "}},
      {"a pass before any header has no name, and a header keeps five characters of a longer name",
       "OSCAR ; priority\r\n5\r\n",
       {"Satellite schedules for week 51", scheduleLine("20DEC26", "110000", "111000", "20DEC26", "30"),
        "SCHEDULE FOR SATELLITE OSCAR-10   Home QTH", scheduleHeadings,
        scheduleLine("20DEC26", "101530", "102910", "20DEC26", "45")},
       {"OSCAR,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 1 ",
        ",219841200,  600,20 DEC 26 11:00:00   20 DEC 26 11:10:00    30, 0 "}},
      {"at minimum elevation 0 an empty line is a pass at 0, while column headings stay skipped",
       "AO-16 ; priority\r\n0\r\n",
       {"SCHEDULE FOR SATELLITE AO-16", scheduleHeadings, "",
        scheduleLine("20DEC26", "101530", "102910", "20DEC26", "45")},
       {"AO-16,        0,    0,   ::      ::    , 1 ",
        "AO-16,219838530,  820,20 DEC 26 10:15:30   20 DEC 26 10:29:10    45, 1 "}},
      {"schedule names keep their case, so a priority name in another case matches none",
       "Oscar ; priority\r\n5\r\n",
       {"SCHEDULE FOR SATELLITE OSCAR-10", scheduleLine("31DEC25", "235500", "000700", "01JAN26", "20")},
       {"OSCAR,189302100,  720,31 DEC 25 23:55:00   01 JAN 26 00:07:00    20, 0 "}},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.station.write("DRIM.CFG", c.config);
    rig.station.write("SCHEDULE.DMP", dosLines(c.listing));
    rig.converter.run();
    // The whole file is compared, so a missing blank, a wrong line end or an extra record fails as
    // surely as a wrong figure.
    EXPECT_EQ(rig.station.read("AOS.DMP"), dosLines(c.passFile));
  }
}

TEST(ConverterReaders, SettingsFromDrimCfg) {
  struct Case {
    std::string file;
    ConverterConfig config;
  };
  const std::vector<Case> cases = {
      {"AO-16     ; priority satellite\r\n10 ; minimum elevation\r\n", {"AO-16", 10}},
      {";only a comment\r\n0\r\n", {"", 0}},
      {"  UO-11;\r\n10.5\r\n", {"UO-11", 10}},
      {"UO-11 ; a ; second\r\n11.5 degrees\r\n", {"UO-11", 12}},
      {"RS-12 ;\r\nnone\r\n", {"RS-12", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Rig rig;
    rig.station.write("DRIM.CFG", c.file);
    // The settings are read on their own here, so the case needs no SCHEDULE.DMP.
    EXPECT_EQ(rig.converter.readConverterConfig(), c.config);
  }
}

TEST(ConverterReaders, FirstLineDecidesTheForm) {
  struct Case {
    std::string listing;
    ListingForm form;
  };
  // Leading blanks do not matter but the case of the letters does: "schedule" in small letters
  // leaves the form at Itpass. Only the first line counts, so an empty line ahead of a schedule
  // header also gives Itpass.
  const std::vector<Case> cases = {
      {"SCHEDULE FOR SATELLITE AO-16\r\n", ListingForm::SatelliteSchedule},
      {"   Satellite list\r\n", ListingForm::SatelliteSchedule},
      {"schedule for satellite AO-16\r\n", ListingForm::Itpass},
      {"ITPASS  predictions\r\n", ListingForm::Itpass},
      {"\r\nSCHEDULE FOR SATELLITE AO-16\r\n", ListingForm::Itpass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    Rig rig;
    rig.station.write("SCHEDULE.DMP", c.listing);
    EXPECT_EQ(rig.converter.detectListingForm(), c.form);
    // The month names must go with the form just detected. Itpass listings write "Dec" and
    // schedules "DEC", and a name looked up in the wrong list would count as January.
    EXPECT_EQ(rig.converter.monthNames(),
              c.form == ListingForm::Itpass ? itpassMonthNames : satelliteScheduleMonthNames);
  }
}

TEST(ConverterReaders, ListingDates) {
  struct Case {
    std::string_view date;
    std::string_view monthNames;
    // The last digit of the year, the month from 1 to 12, and the day. The year 30 therefore gives
    // 0, the start of the next ten-year cycle.
    ListingDate expected;
  };
  // The month is searched for in the run of joined names, so "nFe", which straddles Jan and Feb,
  // is found and counts as February, while "xyz" is not found and counts as January. A blank date
  // gives year 0, January, day 0. The day is rounded to a whole number, so .5 becomes 0.
  const std::vector<Case> cases = {
      {"20 Dec 26", itpassMonthNames, {6, 12, 20}},
      {"01 Jan 30", itpassMonthNames, {0, 1, 1}},
      {" 5 Jun 27", itpassMonthNames, {7, 6, 5}},
      {"20 DEC 26", itpassMonthNames, {6, 1, 20}},
      {"20 DEC 26", satelliteScheduleMonthNames, {6, 12, 20}},
      {"14 xyz 29", itpassMonthNames, {9, 1, 14}},
      {"  ", satelliteScheduleMonthNames, {0, 1, 0}},
      {".5 Mar 24", itpassMonthNames, {4, 3, 0}},
      {"20 nFe 26", itpassMonthNames, {6, 2, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(Converter::parseListingDate(c.date, c.monthNames), c.expected);
  }
}

TEST(ConverterReaders, FailuresStopWithTheirMessages) {
  struct Case {
    std::string_view name;
    // An empty optional leaves the file out altogether, which is a different failure from a file
    // that is there but empty: "file not found" against "input past end".
    std::optional<std::string> config;
    std::optional<std::string> listing;
    std::string_view message;
  };
  // Good settings and a good pass, so that each row has just one thing wrong with it.
  const std::string config = "AO-16 ; priority\r\n5\r\n";
  // The line end is part of the text because the rows join it to other raw text without
  // dosLines().
  const std::string pass = itpassLine("AO-16", "20 Dec 26 11:00:00", "20 Dec 26 11:10:00", "30") + "\r\n";
  // The end byte hides the pass behind it, so that file is as empty as the one of no bytes. In the
  // last row a good pass comes first and only six lines follow the ITPASS line, so the failure
  // comes in the middle of the listing, after a pass has already been read.
  const std::vector<Case> cases = {
      {"no DRIM.CFG", std::nullopt, pass, message::fileNotFound},
      {"no SCHEDULE.DMP", config, std::nullopt, message::fileNotFound},
      {"DRIM.CFG of one line", "AO-16 ; priority\r\n", pass, message::inputPastEnd},
      {"empty DRIM.CFG", "", pass, message::inputPastEnd},
      {"line 1 of DRIM.CFG without a semicolon", "AO-16\r\n5\r\n", pass, message::illegalFunctionCall},
      {"empty SCHEDULE.DMP", config, "", message::inputPastEnd},
      {"SCHEDULE.DMP holding only an end byte", config, "\x1a" + pass, message::inputPastEnd},
      {"a listing that ends within the eight lines after ITPASS", config,
       pass + "ITPASS  predictions\r\n\r\nStation\r\n\r\n" + pass + pass + pass, message::inputPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.config) {
      rig.station.write("DRIM.CFG", *c.config);
    }
    if (c.listing) {
      rig.station.write("SCHEDULE.DMP", *c.listing);
    }
    // An earlier pass file is put in place so that the last check can tell whether a failed run
    // touched it.
    rig.station.write("AOS.DMP", "old pass file\r\n");
    try {
      rig.converter.run();
      // Without this, a run that ends normally would skip the check of the message.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    // Both input files must be read to the end before AOS.DMP is opened for writing; otherwise a
    // failure would cost the station its last good pass file.
    EXPECT_EQ(rig.station.read("AOS.DMP"), "old pass file\r\n");
  }
}

} // namespace
} // namespace station
