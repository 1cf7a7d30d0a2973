// track: points the antenna and tunes the radio through one pass of a satellite, then ends.

#include "track/main_program.h"

int main(int argc, char** argv) {
  return tracker::trackMain(argc, argv);
}
