#include "store/navigation/NativeWorkbenchDetail.h"

#include <utility>

namespace kw {

NativeWorkbenchDetail NativeWorkbenchDetail::makeMatter(JSONValue matter) {
  NativeWorkbenchDetail detail;
  detail.kind = Kind::matter;
  detail.matter = std::move(matter);
  return detail;
}

NativeWorkbenchDetail NativeWorkbenchDetail::makeRecord(std::string cardID) {
  NativeWorkbenchDetail detail;
  detail.kind = Kind::record;
  detail.cardID = std::move(cardID);
  return detail;
}

}  // namespace kw
