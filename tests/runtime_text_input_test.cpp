// Comma-separated and whole-line input over the bytes of a file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/text_input.h"
#include "support/failure_message.h"

namespace station {
namespace {

using test::failureOf;

// Every text item of the bytes, read until the end of the data.
std::vector<std::string> allItems(std::string bytes) {
  TextInput input(std::move(bytes));
  std::vector<std::string> items;
  while (!input.atEndOfFile()) {
    items.push_back(input.readItem());
  }
  return items;
}

std::vector<std::string> allLines(std::string bytes) {
  TextInput input(std::move(bytes));
  std::vector<std::string> lines;
  while (!input.atEndOfFile()) {
    lines.push_back(input.readWholeLine());
  }
  return lines;
}

using Items = std::vector<std::string>;

TEST(TextItems, SplitAtCommasAndLineEnds) {
  const struct {
    std::string bytes;
    Items items;
  } cases[] = {
      {"3, 5\r\n", {"3", "5"}},
      {"  AO-10  ,  x y  \r\n", {"AO-10", "x y"}},
      {"A,B", {"A", "B"}},                         // last line without a line end
      {"A,,B\r\n", {"A", "", "B"}},                // an empty item between two commas
      {"\"a, \r\nb\"  ,C\r\n", {"a, \r\nb", "C"}}, // a quoted item keeps commas and line ends
      {"\"AB\"C,D\r\n", {"AB", "C", "D"}},         // what follows a closing quote is the next item
      {"\"open to the end", {"open to the end"}},  // no closing quote
      {std::string("A\0B\r\n", 5), {"AB"}},        // NUL bytes are dropped
      {"A\nB\r\nC\n", {"A", "B", "C"}},            // a line feed alone is a line end too
      {"A\r\n\nB\r\n", {"A", "", "B"}},            // a CR LF pair is one line end, a line feed after it another
      {"3\n5, 6\n", {"3", "5", "6"}},
      {"\t X\r\n", {"X"}},            // tabs at the start go
      {"A\t ,B\r\n", {"A\t", "B"}},   // trailing tabs stay
      {"A\n\rB\r\n", {"A", "", "B"}}, // a line feed and then a return are two line ends
      {"\"q\"\nB\n", {"q", "B"}},     // after a quoted item
      {"A\rB\r\n", {"A", "B"}},       // a return alone is a line end
      {"A,B\r\n\x1a"
       "C,D\r\n",
       {"A", "B"}}, // 1Ah ends the data
      {"A\x1a"
       "B",
       {"A"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allItems(c.bytes), c.items) << testing::PrintToString(c.bytes);
  }
}

TEST(TextItems, NumbersEndAtBlanks) {
  TextInput input("  12 34,5 , 6\r\n&H1F,2.5D1,abc,,-7\r\n\"9\"\r\n1 2");
  std::vector<double> values;
  while (!input.atEndOfFile()) {
    values.push_back(input.readNumberItem());
  }
  // "12 34" is two items; the blank before ",5" ends 34 and the comma goes with it; a quote
  // means nothing, so "9" is no number.
  EXPECT_EQ(values, (std::vector<double>{12, 34, 5, 6, 31, 25, 0, 0, -7, 0, 1, 2}));
}

TEST(TextItems, NumberThenTextOnOneLine) {
  TextInput input("AO-10,163284003, 1200,01 Jan 1994 00:00:00 ,-1 \r\n");
  EXPECT_EQ(input.readItem(), "AO-10");
  EXPECT_EQ(input.readNumberItem(), 163284003);
  EXPECT_EQ(input.readNumberItem(), 1200);
  EXPECT_EQ(input.readItem(), "01 Jan 1994 00:00:00");
  EXPECT_EQ(input.readNumberItem(), -1);
  EXPECT_TRUE(input.atEndOfFile());
}

TEST(TextItems, NothingLeftIsInputPastEnd) {
  for (const std::string bytes : {"", "   ",
                                  "\x1a"
                                  "A",
                                  "A\r\n"}) {
    TextInput input(bytes);
    if (bytes == "A\r\n") {
      input.readItem();
    }
    EXPECT_EQ(failureOf([&] { input.readItem(); }), "Input past end of file") << testing::PrintToString(bytes);
    EXPECT_EQ(failureOf([&] { input.readNumberItem(); }), "Input past end of file");
  }
  // A blank line is one empty item; the read after it finds nothing.
  TextInput blankLine("\r\n");
  EXPECT_EQ(blankLine.readItem(), "");
  EXPECT_EQ(failureOf([&] { blankLine.readNumberItem(); }), "Input past end of file");
}

TEST(WholeLines, KeepBlanksAndEndAtEitherLineEnd) {
  const struct {
    std::string bytes;
    Items lines;
  } cases[] = {
      {"  a, b  \r\nsecond", {"  a, b  ", "second"}},
      {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
      {"a\nb\n", {"a", "b"}},         // a line feed alone ends a line
      {"a\n\rb\r\n", {"a", "", "b"}}, // and a return after it ends the next
      {"a\r\n\n", {"a", ""}},
      {"a\r\rb", {"a", "", "b"}},
      {std::string("a\0b\r\n", 5), {"ab"}},
      {"last\x1a"
       "more\r\n",
       {"last"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
  TextInput input("x\r\n");
  input.readWholeLine();
  EXPECT_EQ(failureOf([&] { input.readWholeLine(); }), "Input past end of file");
}

} // namespace
} // namespace station
