#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/NativeDetailStore.h"
#include "support/async/Clock.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Task.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"

namespace kw {

// Why a record shows no evidence, in `language`: none while it has facts, a
// kept screenshot or an attachment that is not deleted; else the
// retention text when its end ("endAt" of the card, else of the batch, in
// milliseconds) lies more than "evidenceRetentionDays" (a positive number)
// before `now`, else the text that there is nothing to check.
std::optional<std::string> nativeActivityEvidenceMessage(const JSONValue& detail, Clock::WallTime now,
                                                         std::string_view language);
// The same in the current interface language.
std::optional<std::string> nativeActivityEvidenceMessage(const JSONValue& detail, Clock::WallTime now);

// The card of an activity batch detail: its "card" when that is an object
// with members, else the detail itself.
const JSONValue& nativeActivityCard(const JSONValue& detail);

// The related-matter section of a record page.
struct NativeActivityRelatedMatter {
  enum class Kind {
    // No related matter (none, or an empty id): no section, no divider.
    none,
    // The catch-all line: the text "尚未归类" instead of a button.
    unclassified,
    // A button with the matter's name that opens it.
    matter,
  };
  Kind kind = Kind::none;
  std::string name;

  friend bool operator==(const NativeActivityRelatedMatter&, const NativeActivityRelatedMatter&) = default;
};

// One observation row: "clock – clock" and its summary.
struct NativeActivityObservationRow {
  std::string timeRange;
  std::string summary;
  friend bool operator==(const NativeActivityObservationRow&, const NativeActivityObservationRow&) = default;
};

// One screenshot or attachment row: its text and the id its button sends
// (passed on as the backend gave it; null when missing).
struct NativeActivityArtifactRow {
  std::string text;
  JSONValue id;
  friend bool operator==(const NativeActivityArtifactRow&, const NativeActivityArtifactRow&) = default;
};

// The activity record detail page, without a window: one activity batch as
// the record page read it, with its related matter and workline name,
// presented section by section, and the page's two operations (open a kept
// screenshot, open a remote attachment) through the page command helper.
//
// The page belongs to the data source it first appeared under: `appear()`
// remembers the store's data generation, and once that changes every control
// stays disabled for the page's life. One operation runs at a time; its
// answer shows as the operation receipt only when it arrives for the same
// data source with the window on screen. The page never changes `detail`.
//
// `onChanged` observers hear of every change of what the page shows (store
// changes one turn after the store announces them). Main executor only.
class NativeActivityDetailModel {
 public:
  struct Inputs {
    JSONValue detail;
    // Told when an operation starts (true) and ends (false).
    std::function<void(bool busy)> onBusyChange;
    // Asks the character about the record.
    std::function<void()> onAskBrannock;
    // The matter line that holds the record, or null.
    JSONValue relatedMatter;
    // The workline that holds the record, or empty.
    std::string projectName;
  };

  NativeActivityDetailModel(NativeDetailStore& store, Executor& main, Inputs inputs);
  ~NativeActivityDetailModel();
  NativeActivityDetailModel(const NativeActivityDetailModel&) = delete;
  NativeActivityDetailModel& operator=(const NativeActivityDetailModel&) = delete;

  [[nodiscard]] ObserverSubscription onChanged(std::function<void()> observer) {
    return changed_.add(std::move(observer));
  }

  // The page came on screen: the first call binds it to the store's current
  // data generation.
  void appear();
  // The record page read the record again, or found its matter and
  // workline: the page shows the new inputs and keeps its own state (the
  // running operation, the receipt, the data source it belongs to).
  void setInputs(Inputs inputs);

  // --- State ---
  const JSONValue& detail() const noexcept { return inputs_.detail; }
  bool busy() const noexcept { return busy_; }
  // The answer of the last operation that completed for this data source.
  const JSONValue& result() const noexcept { return result_; }
  const std::optional<std::int64_t>& detailGeneration() const noexcept { return detailGeneration_; }
  // Connected, window on screen, still the data source it appeared under,
  // and no operation running. Every control but the title needs it.
  bool available() const;

  // --- Sections, top to bottom ---
  std::string title(std::string_view language) const;
  // "clock – clock" of the card's (else the batch's) start and end.
  std::string timeRange(std::string_view language) const;
  std::string summary() const;
  // The longer explanation, when it is not empty and differs from the
  // card's own summary.
  std::optional<std::string> explanation() const;
  NativeActivityRelatedMatter relatedMatter(std::string_view language) const;
  // "项目：%@" with the workline name, when there is one.
  std::optional<std::string> project(std::string_view language) const;
  // The category's label, when the card has a category.
  std::optional<std::string> category(std::string_view language) const;
  // The observations by start, earliest first (those without a start first).
  std::vector<NativeActivityObservationRow> observations(std::string_view language) const;
  std::vector<NativeActivityArtifactRow> screenshots(std::string_view language) const;
  // The attachments that are not deleted, in array order.
  std::vector<NativeActivityArtifactRow> attachments() const;
  // The evidence text at the executor's wall time; none: the facts group
  // shows instead, with `facts()`.
  std::optional<std::string> evidenceMessage(std::string_view language) const;
  // {"facts", "batch"} of the detail, each null when missing.
  JSONValue facts() const;
  // The store's error, for the notice; none without one.
  std::optional<std::string> storeError() const { return store_.detailReading().error; }

  // --- Actions ---
  // Opens the related matter's page over this one.
  void openRelatedMatter();
  void askBrannock();
  // Opens the kept screenshot or the attachment of a row (an index into
  // "localArtifacts" or into `attachments()`).
  void openScreenshot(std::size_t index);
  void openAttachment(std::size_t index);

  // One operation, callable on its own: a command with its parameters.
  Task<void> perform(std::string command, JSONValue::Object params);

 private:
  void storeWillChange();
  void changed();

  NativeDetailStore& store_;
  Executor& main_;
  Inputs inputs_;
  bool syncPosted_ = false;
  bool busy_ = false;
  JSONValue result_;
  std::optional<std::int64_t> detailGeneration_;
  ObserverList<std::function<void()>> changed_;
  ObserverSubscription storeSubscription_;
  Liveness liveness_;
};

}  // namespace kw
