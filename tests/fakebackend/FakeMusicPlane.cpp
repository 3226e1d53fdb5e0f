#include "tests/fakebackend/FakeMusicPlane.h"

#include "support/json/JSON.h"
#include "tests/fakebackend/FakeBackend.h"

namespace kw::fake {

namespace {

// An object with exactly these members.
bool hasExactly(const JSONValue& value, std::initializer_list<std::string_view> names) {
  if (!value.isObject() || value.dictionary().size() != names.size()) return false;
  for (std::string_view name : names) {
    if (!value.find(name)) return false;
  }
  return true;
}

bool isTrack(const JSONValue& value) {
  if (!hasExactly(value, {"title", "artist", "player", "startedAt"})) return false;
  const std::string* player = value.find("player")->string();
  return value.find("title")->isString() && value.find("artist")->isString() && player &&
         (*player == "apple-music" || *player == "spotify") && value.find("startedAt")->isNumber();
}

}  // namespace

std::optional<FakeAnswer> FakeMusicPlane::answer(const FakeRequest& request, const FakeAccount& account) {
  const bool permission = request.route == "v1/music/permission";
  if (request.method != "POST" || (!permission && request.route != "v1/music")) return std::nullopt;
  std::optional<JSONValue> body = tryParseJSON(request.body);
  const char* member = permission ? "enabled" : "listening";
  if (!body || !hasExactly(*body, {"generation", member}) || body->text("generation", "") != account.generation) {
    return FakeAnswer::error(400, "invalid_request");
  }
  const JSONValue& value = *body->find(member);
  if (permission) {
    if (!value.isBool()) return FakeAnswer::error(400, "invalid_request");
    enabled = *value.boolean();
    if (!enabled) listening = JSONValue();
  } else {
    if (!value.isNull() && !isTrack(value)) return FakeAnswer::error(400, "invalid_request");
    listening = value;
  }
  return view();
}

FakeAnswer FakeMusicPlane::view() const {
  return FakeAnswer::domain(JSONValue::object({{"enabled", enabled}, {"listening", listening}}));
}

}  // namespace kw::fake
