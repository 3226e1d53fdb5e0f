#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chatpage/NativeChatRows.h"
#include "store/NativeChatPageStore.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The chat page's state and rules, without a window: the loaded timeline
// and its paging, the failure and preparing notices, the pending bubble, the
// triggers that reload or reset it (the store's counters, the visibility,
// the 10 s timer), and the chat log's follow, unread, reveal and focus rules.
//
// The view feeds it the log's geometry (viewport height, content top,
// bottom and height) and the user's actions; it publishes what the view
// shows and, as counters, the scrolls and the focus the view performs:
//   - `endScrollNow()` rises: scroll the "latest" spacer to the bottom now;
//   - `scrollRequest()` rises: the same on the next turn of the main queue;
//   - `revealRequest()` rises: on the next turn, scroll the row with the id
//     `revealTargetID()` (read at once) to the centre, or to the end when it
//     is none;
//   - `focusGrants()` rises: give the composer's text field the keyboard
//     focus (`chatInputFocused()` is then true).
// `onChanged` observers hear of every change of anything published here.
//
// Store changes are read one turn of the main executor after the store
// announces them; changes made within one turn are handled together, in the
// order of the page's trigger table. Main executor only.
class NativeChatPageModel {
 public:
  static constexpr std::int64_t pageLimit = 200;

  // Subscribes to the store, starts the 10 s timer and handles the first
  // visibility as the page's first appearance (on the next turn).
  NativeChatPageModel(NativeChatPageStore& store, Executor& main);
  ~NativeChatPageModel();
  NativeChatPageModel(const NativeChatPageModel&) = delete;
  NativeChatPageModel& operator=(const NativeChatPageModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- State ---
  const std::vector<JSONValue>& timeline() const noexcept { return timeline_; }
  // Grows with every change of the timeline, so that a view can tell at once
  // whether what it built from it is still current.
  std::uint64_t timelineRevision() const noexcept { return timelineRevision_; }
  const JSONValue& nextCursor() const noexcept { return nextCursor_; }
  bool loading() const noexcept { return loading_; }
  bool failed() const noexcept { return failed_; }
  bool preparing() const noexcept { return preparing_; }
  bool loaded() const noexcept { return loaded_; }
  bool initialLayout() const noexcept { return initialLayout_; }
  bool isAtBottom() const noexcept { return isAtBottom_; }
  bool hasUnreadBrannockMessage() const noexcept { return hasUnread_; }
  bool followSentReply() const noexcept { return followSentReply_; }
  double chatViewportHeight() const noexcept { return viewportHeight_; }
  double chatContentMinY() const noexcept { return contentMinY_; }
  const std::string& pendingText() const noexcept { return pendingText_; }
  bool relationshipOpen() const noexcept { return relationshipOpen_; }
  bool searchOpen() const noexcept { return searchOpen_; }
  bool chatInputFocused() const noexcept { return chatInputFocused_; }

  // --- Requests to the view ---
  std::int64_t scrollRequest() const noexcept { return scrollRequest_; }
  std::int64_t endScrollNow() const noexcept { return endScrollNow_; }
  std::int64_t revealRequest() const noexcept { return revealRequest_; }
  const std::optional<std::string>& revealTargetID() const noexcept { return revealTargetID_; }
  std::int64_t focusGrants() const noexcept { return focusGrants_; }

  // --- What the page shows ---
  // The visible sequence of the timeline: the items of `timeline()` to
  // show, in display order, computed once for each change of the timeline.
  // Valid until the timeline next changes.
  const std::vector<const JSONValue*>& items() const noexcept { return visible_; }
  // The stable id of the visible item at `index` (of `items()`).
  const std::string& itemID(std::size_t index) const { return timelineIDs_[visibleOrder_[index]]; }
  // The character object's relationship state: its "state" member when that
  // is an object with members, else the character object (null without).
  JSONValue state() const;
  std::string currentMood() const;
  // The failure notice's text, while the last read failed or the history
  // is being prepared.
  std::optional<std::string> notice() const;
  // The load-earlier button: shown while there is an older page, its title,
  // disabled while a read runs.
  bool showsLoadEarlier() const { return !nextCursor_.isNull(); }
  std::string loadEarlierTitle() const;
  bool showsLoadingRow() const { return loading_ && !loaded_; }
  bool showsEmpty() const;
  // The user's message just sent, while the timeline does not hold its text.
  std::optional<JSONValue> pendingItem() const;
  // The reply arriving while the store is busy.
  std::optional<JSONValue> arrivingReplyItem() const;
  bool showsTypingIndicator() const;
  bool showsNewMessages() const { return !isAtBottom_ && hasUnread_; }
  // The spoken reply as the last row follows it.
  NativeSpokenReplyState spokenReply() const;
  bool canReadAloud() const { return reading_.canReadAloud; }

  // --- Geometry from the chat log ---
  void setViewportHeight(double height);
  // The content's frame in the scroll view's coordinates.
  void setContentGeometry(double top, double bottom, double height);

  // --- Actions ---
  void retry();
  void loadEarlier();
  void showNewMessages();
  void openRelationship();
  void openSearch();
  void closeSheets();
  // The composer's field gained or lost the focus by the user's doing.
  void setChatInputFocused(bool focused);
  // The page left the screen.
  void disappear();
  // The composer started sending `text`: show it as the pending message and
  // follow it to the end of the log.
  void composerDidSend(std::string text);
  // The send of `text` was refused: drop the pending message, unless a
  // newer one took its place meanwhile.
  void composerSendRefused(const std::string& text);

  // --- Rules callable on their own ---
  // Reads the newest page, or the page before the cursor. Main executor.
  Task<void> load(bool older);
  void focusComposerIfRequested();
  void revealIfRequested();

 private:
  void storeWillChange();
  void sync(bool first);
  void visibilityChanged(bool visible);
  void memorySessionReset();
  void dataReset();
  void startLoad();
  void lastItemMayHaveChanged();
  void updateAtBottom();
  Task<void> reveal(NativeChatReveal request);
  void changed();
  // Replaces the timeline, given with the id of each item.
  void setTimeline(std::vector<JSONValue> items, std::vector<std::string> ids);
  std::optional<std::string> lastVisibleID() const;

  NativeChatPageStore& store_;
  Executor& main_;
  NativeChatPageReading reading_;
  bool syncPosted_ = false;

  std::vector<JSONValue> timeline_;
  // Beside the timeline: each item's id, computed once when it arrives; the
  // visible sequence as positions in the timeline and as the items.
  std::vector<std::string> timelineIDs_;
  std::vector<std::size_t> visibleOrder_;
  std::vector<const JSONValue*> visible_;
  std::uint64_t timelineRevision_ = 0;
  JSONValue nextCursor_;
  bool loading_ = false;
  bool failed_ = false;
  bool preparing_ = false;
  bool loaded_ = false;
  std::uint64_t readID_ = 0;
  bool initialLayout_ = true;
  double viewportHeight_ = 0;
  bool isAtBottom_ = true;
  bool hasUnread_ = false;
  double contentMinY_ = 0;
  std::optional<double> contentBottom_;
  std::optional<double> contentHeight_;
  std::optional<bool> observedAtBottom_;
  std::optional<double> observedTop_;
  std::int64_t scrollRequest_ = 0;
  std::int64_t endScrollNow_ = 0;
  bool followSentReply_ = false;
  std::string pendingText_;
  std::int64_t handledFocusRequest_ = 0;
  std::int64_t handledLegacyFocusRequest_ = 0;
  std::optional<std::string> revealTargetID_;
  std::int64_t revealRequest_ = 0;
  std::int64_t focusGrants_ = 0;
  bool relationshipOpen_ = false;
  bool searchOpen_ = false;
  bool chatInputFocused_ = false;
  std::optional<std::string> lastVisibleID_;

  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  TaskHandle<void> timer_;
  Liveness liveness_;
};

}  // namespace kw
