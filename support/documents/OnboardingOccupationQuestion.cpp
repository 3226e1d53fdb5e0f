#include "support/documents/OnboardingOccupationQuestion.h"

#include "support/json/JSONRecordReader.h"

namespace kw {

std::vector<std::string> OnboardingOccupationQuestion::ordered(const std::set<std::string>& chosen) const {
  std::vector<std::string> out;
  for (const Option& option : options) {
    if (chosen.count(option.key) != 0) out.push_back(option.key);
  }
  return out;
}

std::string OnboardingOccupationQuestion::replyKey(const std::optional<std::set<std::string>>& chosen) const {
  if (!chosen) return skipReply;
  std::vector<std::string> keys = ordered(*chosen);
  if (keys.size() == 1) {
    for (const Option& option : options) {
      if (option.key == keys.front()) return option.reply;
    }
  }
  return multipleReply;
}

OnboardingOccupationQuestion OnboardingOccupationQuestion::decode(const JSONValue& document) {
  JSONRecordReader root(document, "");
  OnboardingOccupationQuestion q;
  q.schemaVersion = root.integer("schemaVersion");
  q.capability = root.string("capability");
  q.question = root.string("question");
  q.multipleReply = root.string("multipleReply");
  q.skipReply = root.string("skipReply");
  q.continueLabel = root.string("continue");
  q.skipLabel = root.string("skip");
  q.memory = root.string("memory");
  for (const JSONRecordReader& row : root.objects("options")) {
    Option option;
    option.key = row.string("key");
    option.label = row.string("label");
    option.reply = row.string("reply");
    option.freeText = row.boolean("freeText");
    q.options.push_back(std::move(option));
  }
  q.separators = root.stringMap("separators");
  q.otherMaxLength = root.integer("otherMaxLength");
  return q;
}

}  // namespace kw
