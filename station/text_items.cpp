/*
 * Reads items from a file's bytes, with both kinds of read passing through one check that counts
 * them.
 */
#include "station/text_items.h"

namespace station {

bool ByteItems::itemLeft() {
  ++count_;
  if (input_.itemLeft()) {
    return true;
  }
  // The count already includes this read: after three items, the first read past the end is 4.
  if (readPastEnd_ == 0) {
    readPastEnd_ = count_;
  }
  input_ = TextInput(std::string());
  return false;
}

std::string ByteItems::next() {
  return itemLeft() ? input_.readItem() : std::string();
}

double ByteItems::nextNumber() {
  return itemLeft() ? input_.readNumberItem() : 0.0;
}

} // namespace station
