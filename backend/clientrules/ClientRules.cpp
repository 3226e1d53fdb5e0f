#include "backend/clientrules/ClientRules.h"

#include "backend/clientrules/ChatStep.h"
#include "backend/clientrules/TextRules.h"

namespace kw::clientrules {

namespace {
template <typename F>
std::string guarded(F&& f, std::string_view input) {
  try {
    return f(input);
  } catch (const std::exception& e) {
    throw ClientRulesFault(std::string("client rules fault: ") + e.what());
  } catch (...) {
    throw ClientRulesFault("client rules fault");
  }
}
}  // namespace

std::string chatStep(std::string_view input) { return guarded(chat::chatStep, input); }

std::string textRules(std::string_view input) { return guarded(text::textRules, input); }

}  // namespace kw::clientrules
