#include "backend/chat/ReplySuggestionsView.h"

#include "backend/chat/ChatWire.h"
#include "support/json/JSONRecordReader.h"

namespace kw {

std::optional<ReplySuggestionsView::Status> ReplySuggestionsView::statusNamed(std::string_view rawValue) noexcept {
  if (rawValue == "pending") return Status::pending;
  if (rawValue == "ready") return Status::ready;
  if (rawValue == "none") return Status::none;
  return std::nullopt;
}

ReplySuggestionsView ReplySuggestionsView::read(const JSONValue& value) {
  JSONRecordReader reader(value, "");
  ReplySuggestionsView view;
  view.status = ChatWire::readWord<Status>(reader.required("status"), "status", statusNamed, "a suggestions status");
  if (view.status == Status::ready) {
    ChatWire::keys(value, {"operationId", "status", "replySuggestions"});
  } else {
    ChatWire::keys(value, {"operationId", "status"});
  }
  view.operationId = readJSONString(*value.find("operationId"), "operationId");
  if (!ChatWire::identity(view.operationId, 128)) throw ChatWire::invalid();
  if (view.status == Status::ready) {
    view.replySuggestions = ChatReplySuggestion::readList(*value.find("replySuggestions"), "replySuggestions");
  }
  return view;
}

}  // namespace kw
