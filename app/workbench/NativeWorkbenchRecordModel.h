#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativeDetailStore.h"
#include "store/navigation/NativeWorkbenchDetail.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// The line of a week distribution that holds a card: the first line, in
// array order, with a record whose "cardId" equals `cardID` exactly; null
// when none does. Missing or mistyped members read as empty, so an empty id
// matches the first record that has no "cardId".
JSONValue nativeWorkbenchLine(std::string_view cardID, const JSONValue& distribution);

// The record page of the detail stack, without a window: it reads one
// activity batch ("activity.batch.detail"), then, one after the other, the
// week's matter and workline distributions to find the matter and the
// workline that hold it, and hands all of it to the embedded activity
// record detail.
//
// A read runs only while the page is active (the top of the stack, for its
// card) and the workbench window is on screen; one read at a time, later
// triggers are dropped. Every answer is checked after its wait against the
// read's token, the data source it started under, the page still being
// active and the window still shown; one that fails a check is dropped
// without a trace. A failed batch read is written to the failure report
// ("workbench.detail_failed", stage "detail_read"); failed distribution
// reads only leave their part empty.
//
// Reads start when the page comes on screen (`appear()`, a read cancelled
// when the page goes), when the window is shown again, when the stack
// brings the page back to the top while it has nothing to show or failed,
// and on Retry. `onChanged` observers hear of every change of what the page
// shows. Main executor only.
class NativeWorkbenchRecordModel {
 public:
  // What fills the page, from the first that holds.
  enum class Content {
    // The loading row "正在读取记录".
    loading,
    // The embedded activity record detail.
    record,
    // Nothing: the read failed while the window's banner shows a transport
    // error.
    blank,
    // The failure block with Retry.
    failure,
  };

  NativeWorkbenchRecordModel(NativeDetailStore& store, Executor& main, std::string cardID, std::size_t depth);
  ~NativeWorkbenchRecordModel();
  NativeWorkbenchRecordModel(const NativeWorkbenchRecordModel&) = delete;
  NativeWorkbenchRecordModel& operator=(const NativeWorkbenchRecordModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // --- Lifecycle ---
  // The page came on screen: starts a read tied to the page.
  void appear();
  // The page left the screen: cancels that read (its answers are dropped).
  void disappear();

  // --- State ---
  const std::string& cardID() const noexcept { return cardID_; }
  std::size_t depth() const noexcept { return depth_; }
  // The last batch detail received; null before.
  const JSONValue& detail() const noexcept { return detail_; }
  // The matter line that holds the card this week, or null.
  const JSONValue& matter() const noexcept { return matter_; }
  // The workline that holds the card this week; empty for none or the
  // unclassified one.
  const std::string& projectName() const noexcept { return projectName_; }
  bool loading() const noexcept { return loading_; }
  bool failed() const noexcept { return failed_; }
  bool reading() const noexcept { return readID_.has_value(); }
  // The top of the detail stack is this page's card at this page's depth.
  bool active() const;

  // --- What the page shows ---
  Content content() const;
  // The loading row's text.
  static std::string loadingText(std::string_view language);
  // The failure block's text: "读取失败，请重试" after a failure, else
  // "来源不可用" (a read that found no batch, or was dropped).
  std::string failureText(std::string_view language) const;

  // --- Actions ---
  void retry();
  // Attaches the record to the next chat message (card title and summary,
  // the card id as its source).
  void askBrannock();
  // The busy report to give the embedded activity detail: it sets the
  // navigation's busy flag only while the data source is still the one of
  // this call, so a page built for an older source cannot freeze a newer
  // one. It keeps no reference to this model.
  std::function<void(bool busy)> busyReporter() const;

  // One read, callable on its own.
  Task<void> load();

 private:
  void storeWillChange();
  void sync();
  void pathPublished(const std::vector<NativeWorkbenchDetail>& path);
  bool tops(const std::vector<NativeWorkbenchDetail>& path) const;
  void changed();

  NativeDetailStore& store_;
  NativeWorkbenchNavigation& navigation_;
  Executor& main_;
  const std::string cardID_;
  const std::size_t depth_;

  JSONValue detail_;
  JSONValue matter_;
  std::string projectName_;
  bool loading_ = true;
  bool failed_ = false;
  std::optional<std::uint64_t> readID_;
  std::uint64_t lastReadID_ = 0;

  bool workspaceVisible_ = false;
  bool syncPosted_ = false;
  TaskHandle<void> appearTask_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  ObserverSubscription pathSubscription_;
  Liveness liveness_;
};

}  // namespace kw
