#include "backend/clientrules/ClientRulesC.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/clientrules/ClientRules.h"

namespace {

thread_local std::string lastFault;

char* copyOut(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (!out) {
    lastFault = "client rules fault: out of memory";
    return nullptr;
  }
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return out;
}

template <typename F>
char* call(F&& f, const char* input) {
  lastFault.clear();
  try {
    return copyOut(f(input ? std::string_view(input) : std::string_view()));
  } catch (const std::exception& e) {
    lastFault = e.what();
  } catch (...) {
    lastFault = "client rules fault";
  }
  return nullptr;
}

}  // namespace

extern "C" char* chat_step(const char* input) { return call(kw::clientrules::chatStep, input); }

extern "C" char* text_rules(const char* input) { return call(kw::clientrules::textRules, input); }

extern "C" void client_rules_release(char* text) { std::free(text); }

extern "C" const char* client_rules_last_fault(void) { return lastFault.c_str(); }
