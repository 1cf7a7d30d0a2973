// Printing arbitrary bytes on the console model: glyphs or control actions, never a cursor off the screen.
#include "console/console_model.h"
#include "fuzz/fuzz_check.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  ConsoleModel model;
  fuzz::runGuarded([&] {
    if (data[0] & 1)
      model.useFullScreenRegion();
    model.moveCursor(1 + data[1] % 24, 1 + (data[0] >> 1) % 80);
    model.printText(fuzz::bytesOf(data + 2, size - 2), (data[0] & 2) != 0);
  });
  fuzz::require(model.cursorRow() >= 1 && model.cursorRow() <= screenRows, "cursor row on the screen");
  fuzz::require(model.cursorColumn() >= 1 && model.cursorColumn() <= screenColumns, "cursor column on the screen");
  fuzz::require(model.cells().size() == 25 && model.cells()[0].size() == 80, "cells 25 x 80");
  return 0;
}
