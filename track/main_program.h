#pragma once
// What track's main does: reads the command line, runs the tracker on the real clock and Hamlib, and turns a
// failure into its message and a non-zero exit status.

namespace tracker {

// 0: the pass was followed (or the tracker stopped by a signal); 1: a failure (settings, elements, no pass);
// 2: a wrong command line.
int trackMain(int argc, char** argv);

} // namespace tracker
