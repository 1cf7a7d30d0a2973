// Comma-separated and whole-line reading of arbitrary file bytes, in an order the input itself chooses.
#include "fuzz/fuzz_check.h"
#include "runtime/text_input.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t script = data[0];
  TextInput input(fuzz::bytesOf(data + 1, size - 1));
  fuzz::runGuarded([&] {
    // Reading must always make progress: a reader that stops consuming would hang a program's loop.
    for (int step = 0; step < 100000 && !input.atEndOfFile(); ++step) {
      switch ((script >> ((step % 4) * 2)) & 3) {
      case 0:
        input.readItem();
        break;
      case 1:
        input.readNumberItem();
        break;
      default:
        input.readWholeLine();
        break;
      }
      fuzz::require(step < 99999 || size < 99999, "reading makes progress");
    }
  });
  return 0;
}
