// The leading-number rule on arbitrary text, and the number texts of what it reads.
#include <cmath>

#include "fuzz/fuzz_check.h"
#include "runtime/number_text.h"

using namespace station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::bytesOf(data, size);
  const double value = numberValue(text);
  fuzz::require(!std::isnan(value), "a read number is never NaN");
  fuzz::runGuarded([&] {
    numberText(value);
    numberText(static_cast<float>(value));
    toInt32(value);
  });
  return 0;
}
