#pragma once
// What track's main does: reads the command line, runs the tracker on the real clock and Hamlib, and turns a
// failure into its message and a non-zero exit status.

namespace tracker {

// 0: the pass was followed (or the tracker stopped by a signal); 1: it could not be (no element set of the
// satellite, elements too old, no pass within the hour); 2: a wrong command line or settings it cannot use.
int trackMain(int argc, char** argv);

} // namespace tracker
