#include "station/text_items.h"

namespace station {

std::string ByteItems::next() {
  ++count_;
  if (!input_.itemLeft()) {
    if (readPastEnd_ == 0) {
      readPastEnd_ = count_;
    }
    input_ = TextInput(std::string());
    return {};
  }
  return input_.readItem();
}

} // namespace station
