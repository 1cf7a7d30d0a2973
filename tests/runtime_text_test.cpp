/*
 * Checks the text helpers: finding, cutting, trimming, upper case, character codes and joining
 * under a length limit. Positions count from 1, and counts that reach past the end take what is
 * there. Negative counts, starts below 1 and codes outside 0 to 255 fail with a message that
 * expectFailure compares.
 */
#include "runtime/text.h"

#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace station {
namespace {

// Runs `operation` and expects it to fail with `expected`.
void expectFailure(const std::function<void()>& operation, std::string_view expected, std::string_view what) {
  // Only a Failure is caught here; any other exception goes on to gtest, which fails the test.
  try {
    operation();
    ADD_FAILURE() << what << ": no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), expected) << what;
  }
}

TEST(Text, FindText) {
  struct Case {
    std::string_view text, wanted;
    int position;
  };
  // Since positions start at 1, 0 is free to mean "not found". An empty wanted text is found at 1,
  // except in an empty text, where the result is 0.
  const std::vector<Case> cases = {
      {"AO-51 ; name", ";", 7},
      {"no marker", ";", 0},
      {"abcabc", "bc", 2},
      {"abc", "abcd", 0},
      {"abc", "", 1},
      {"", "", 0},
      {"", "a", 0},
      {"aaa", "aa", 1},
      {"ABC", "b", 0},
      {std::string_view("x\0y", 3), "y", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findText(c.text, c.wanted), c.position) << '"' << c.text << "\" \"" << c.wanted << '"';
  }
}

TEST(Text, Parts) {
  EXPECT_EQ(leftPart("ABCDE", 2), "AB");
  EXPECT_EQ(leftPart("ABCDE", 0), "");
  EXPECT_EQ(leftPart("ABCDE", 99), "ABCDE");
  EXPECT_EQ(rightPart("ABCDE", 2), "DE");
  EXPECT_EQ(rightPart("ABCDE", 0), "");
  EXPECT_EQ(rightPart("ABCDE", 99), "ABCDE");
  EXPECT_EQ(middlePart("ABCDE", 2, 3), "BCD");
  EXPECT_EQ(middlePart("ABCDE", 4, 99), "DE");
  EXPECT_EQ(middlePart("ABCDE", 5, 1), "E");
  EXPECT_EQ(middlePart("ABCDE", 6, 1), "");
  EXPECT_EQ(middlePart("ABCDE", 99, 0), "");
  EXPECT_EQ(middlePart("ABCDE", 1, 0), "");
  EXPECT_EQ(middlePart("", 1, 5), "");
}

TEST(Text, BadCountsAndCodesAreIllegal) {
  // The count is checked even when the start lies past the end: middlePart("ABC", 9, -1) fails,
  // although a count of 0 there gives an empty text.
  const std::vector<std::pair<std::string_view, std::function<void()>>> cases = {
      // A configuration line without ";": its position 0 minus 1 is a negative count.
      {"leftPart at a missing marker", [] { leftPart("AO-51", findText("AO-51", ";") - 1); }},
      {"rightPart -1", [] { rightPart("ABC", -1); }},
      {"middlePart start 0", [] { middlePart("ABC", 0, 1); }},
      {"middlePart start -1", [] { middlePart("ABC", -1, 1); }},
      {"middlePart count -1", [] { middlePart("ABC", 1, -1); }},
      {"middlePart count -1 past the end", [] { middlePart("ABC", 9, -1); }},
      {"charText -1", [] { charText(-1); }},
      {"charText 256", [] { charText(256); }},
      {"charCode of empty", [] { charCode(""); }},
  };
  for (const auto& [what, operation] : cases) {
    expectFailure(operation, message::illegalFunctionCall, what);
  }
}

TEST(Text, TrimAndUpperCase) {
  // Only blanks are trimmed, so the tabs stay. upperCase changes a to z alone: byte E4 and the
  // neighbours of z and a in the character table, { and `, are kept.
  EXPECT_EQ(trimLeft("  \tA B  "), "\tA B  ");
  EXPECT_EQ(trimRight("  A B\t  "), "  A B\t");
  EXPECT_EQ(trimLeft("   "), "");
  EXPECT_EQ(trimRight("   "), "");
  EXPECT_EQ(trimLeft(""), "");
  EXPECT_EQ(upperCase("ao-51 \xe4z{`"), "AO-51 \xe4Z{`");
}

TEST(Text, Characters) {
  // The expected text is built by length, because a std::string made from the literal "\0" would
  // be empty.
  EXPECT_EQ(charText(0), std::string(1, '\0'));
  EXPECT_EQ(charText(65), "A");
  EXPECT_EQ(charText(255), "\xff");
  EXPECT_EQ(charCode("AB"), 65);
  // Where char is signed, byte FF reads as -1 unless it is converted to unsigned first.
  EXPECT_EQ(charCode("\xff"), 255);
  EXPECT_EQ(charCode(std::string(1, '\0')), 0);
}

TEST(Text, AppendStopsAtTheLengthLimit) {
  // One below the limit, so that one more character just fits and the next must fail.
  std::string text(maxTextLength - 1, 'a');
  appendText(text, "b");
  EXPECT_EQ(text.size(), maxTextLength);
  EXPECT_EQ(text.back(), 'b');
  appendText(text, "");
  EXPECT_EQ(text.size(), maxTextLength);
  expectFailure([&] { appendText(text, "c"); }, message::illegalFunctionCall, "one over the limit");
  EXPECT_EQ(text.size(), maxTextLength); // unchanged by the failed join

  std::string empty;
  expectFailure([&] { appendText(empty, std::string(maxTextLength + 1, 'x')); }, message::illegalFunctionCall,
                "a text over the limit");
  std::string self = "abc";
  // Source and target are the same string, so the source must stay readable while the target
  // grows.
  appendText(self, self);
  EXPECT_EQ(self, "abcabc");
}

} // namespace
} // namespace station
