#pragma once
// What track's main does: reads the command line, runs the tracker on the real clock and Hamlib, and turns a
// failure into its message and a non-zero exit status.

namespace tracker {

// 0: the pass was followed (or the tracker stopped by a signal), the check found every device answering; 1: it
// could not do that (elements the theory cannot use, no pass, a device that did not answer the check); 2: a
// wrong command line or settings (Hamlib's models and options among them).
int trackMain(int argc, char** argv);

} // namespace tracker
