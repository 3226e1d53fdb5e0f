#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "store/NativePageCommands.h"
#include "store/navigation/NativeWorkbenchNavigation.h"
#include "store/navigation/NativeWorkbenchTab.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// What the home page reads of the store and its navigation at one moment.
// A plain copy, so the page compares one reading with the next to find what
// changed.
struct NativeHomeReading {
  bool isConnected = false;
  // The workbench window is on screen.
  bool workspaceVisible = false;
  JSONValue snapshot = JSONValue(JSONValue::Object{});
  JSONValue settings = JSONValue(JSONValue::Object{});
  // Presence says the user is away (the mood head looks it).
  bool userAway = false;
  // Raised whenever activity data changed.
  std::int64_t activityDataRevision = 0;
  // Raised when a reply the character played should show in the workbench.
  std::int64_t workspacePlaybackRevision = 0;
  std::int64_t dataGeneration = 0;
  // The navigation's tab and whether a detail page lies over the home page.
  NativeWorkbenchTab tab = NativeWorkbenchTab::todo;
  bool detailOpen = false;

  friend bool operator==(const NativeHomeReading&, const NativeHomeReading&) = default;
};

// The store as the home page's model sees it: one reading, a will-change
// signal covering the store and its navigation, the page commands
// ("matters.days" and "character.speech" run through them), and the
// navigation the page's taps and buttons drive. The store implements it;
// tests drive the model with a fake. Main executor only.
class NativeHomeStore {
 public:
  virtual ~NativeHomeStore() = default;

  virtual NativeHomeReading homeReading() const = 0;
  // Sent before any field of the reading changes.
  [[nodiscard]] virtual ObserverSubscription onHomeWillChange(std::function<void()> observer) = 0;
  virtual NativePageCommands& pageCommands() = 0;
  virtual NativeWorkbenchNavigation& workbenchNavigation() = 0;
  // The folder of the character's presentation resources (its mood heads).
  virtual std::filesystem::path homePresentationRoot() const = 0;
};

}  // namespace kw
