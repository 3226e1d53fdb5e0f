#include "backend/session/CalendarSnapshotEvent.h"

#include "support/json/JSONRecordReader.h"

namespace kw {

JSONValue CalendarSnapshotEvent::json() const {
  return JSONValue::object({{"sourceKey", sourceKey},
                            {"title", title},
                            {"start", start},
                            {"end", end},
                            {"allDay", allDay},
                            {"withOthers", withOthers}});
}

CalendarSnapshotEvent CalendarSnapshotEvent::fromJSON(const JSONValue& value, const std::string& path) {
  JSONRecordReader reader(value, path);
  return CalendarSnapshotEvent{reader.string("sourceKey"), reader.string("title"),   reader.number("start"),
                               reader.number("end"),       reader.boolean("allDay"), reader.boolean("withOthers")};
}

}  // namespace kw
