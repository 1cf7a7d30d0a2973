#pragma once
// Element files as satellite operators and catalogues publish them: two-line and three-line sets mixed in one
// file, or the OMM CSV form. Reading is a pure function of the file's bytes; what had to be skipped comes back
// as warnings, and nothing is printed.
//
// Two-line and three-line files: LF or CR LF line ends, the last line with or without its end. Blank lines are
// passed over, and so are comment lines, whose first character other than a blank is "#". A line beginning
// "1 " is line 1 of a set and the next line must be its line 2; any other line before a line 1 is the set's
// name (a leading "0 ", as some catalogues write it, is dropped; blanks at both ends too). A set that cannot be
// read is skipped with a warning naming the file and line; the others are kept.
//
// OMM CSV files: the first line that is not blank or a comment names the columns (OBJECT_NAME, OBJECT_ID,
// EPOCH, MEAN_MOTION, ...); they are found by name, in any order, and fields may be quoted. The form is taken
// when that line holds the column names NORAD_CAT_ID and MEAN_MOTION.

#include "orbit/elements.h"

#include <string>
#include <string_view>
#include <vector>

namespace orbit {

struct ElementFile {
  std::vector<ElementSet> sets;      // in file order
  std::vector<std::string> warnings; // "<file>:<line>: <problem>", in file order
};

// Reads the text of an element file; `fileName` is only used in the warnings.
ElementFile parseElementFile(std::string_view text, std::string_view fileName);

} // namespace orbit
