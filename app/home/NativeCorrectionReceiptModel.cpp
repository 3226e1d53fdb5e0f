#include "app/home/NativeCorrectionReceiptModel.h"

#include <exception>
#include <functional>
#include <utility>

#include "backend/failure/BackendFailure.h"
#include "support/async/CancellationError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

constexpr std::string_view failureEvent = "activity.correction_undo_failed";
constexpr std::string_view notUndoneKey = "撤销未完成，请重试。";
constexpr std::string_view outcomeUnknownKey = "撤销结果尚未确认，请重试查询。";

}  // namespace

NativeCorrectionReceiptModel::NativeCorrectionReceiptModel(NativeDetailStore& store, Executor& main,
                                                           JSONValue correction)
    : store_(store), main_(main), correction_(std::move(correction)) {
  storeSubscription_ = store_.onDetailWillChange([this] { storeWillChange(); });
}

NativeCorrectionReceiptModel::~NativeCorrectionReceiptModel() {
  liveness_.invalidate();
  if (start_) start_.cancel();
}

void NativeCorrectionReceiptModel::appear() {
  onScreen_ = true;
  startTask();
}

void NativeCorrectionReceiptModel::disappear() {
  onScreen_ = false;
  if (start_) start_.cancel();
  start_ = {};
}

void NativeCorrectionReceiptModel::setCorrection(JSONValue correction) {
  const bool newToken = correction.text("undoToken", "") != undoToken();
  correction_ = std::move(correction);
  if (newToken && onScreen_) startTask();
  changed();
}

void NativeCorrectionReceiptModel::startTask() {
  if (start_) start_.cancel();
  start_ = {};
  // A correction the backend reports undone never reaches the store, not
  // even to recover.
  if (!stands()) return;
  start_ = spawnWhileAlive(main_, liveness_.token(), [this] { return undo(true); });
}

bool NativeCorrectionReceiptModel::stands() const {
  return !undone_ && correction_.text("state", "") != "undone";
}

std::string NativeCorrectionReceiptModel::buttonTitle(std::string_view language) const {
  return NativeLocalization::text(busy_ ? "正在处理…" : "撤销", language);
}

bool NativeCorrectionReceiptModel::buttonEnabled() const { return !busy_ && store_.detailReading().isConnected; }

std::optional<std::string> NativeCorrectionReceiptModel::failureText(std::string_view language) const {
  if (!stands() || !failure_) return std::nullopt;
  return failure_->localized ? NativeLocalization::text(failure_->text, language) : failure_->text;
}

void NativeCorrectionReceiptModel::press() {
  if (!stands() || !buttonEnabled()) return;
  spawnWhileAlive(main_, liveness_.token(), [this] { return undo(false); });
}

Task<void> NativeCorrectionReceiptModel::undo(bool recovering) {
  if (busy_) co_return;
  auto alive = liveness_.token();
  NativeDetailStore& store = store_;
  busy_ = true;
  // A recovering run keeps a failure already shown; a press starts afresh.
  if (!recovering) failure_.reset();
  changed();

  std::optional<JSONValue> answer;
  std::exception_ptr error;
  bool cancelled = false;
  try {
    auto call = store.undoActivityCorrection(undoToken(), recovering);
    answer = co_await call;
  } catch (const CancellationError&) {
    cancelled = true;
  } catch (...) {
    error = std::current_exception();
  }

  if (error) store.recordFailure("error", failureEvent, error, recovering ? "recover" : "undo");
  if (!alive) co_return;
  if (answer) {
    undone_ = true;
    failure_.reset();
  } else if (error && !cancelled) {
    try {
      std::rethrow_exception(error);
    } catch (const BackendFailure& failure) {
      if (failure.reason()) {
        failure_ = Failure{*failure.reason(), false};
      } else {
        failure_ = Failure{std::string(failure.outcomeUnknown() ? outcomeUnknownKey : notUndoneKey), true};
      }
    } catch (...) {
      failure_ = Failure{std::string(notUndoneKey), true};
    }
  }
  busy_ = false;
  changed();
}

void NativeCorrectionReceiptModel::storeWillChange() {
  if (syncPosted_) return;
  syncPosted_ = true;
  auto alive = liveness_.token();
  main_.post([this, alive] {
    if (!alive) return;
    syncPosted_ = false;
    changed();
  });
}

void NativeCorrectionReceiptModel::changed() {
  changed_.forEach([](const std::function<void()>& observer) {
    if (observer) observer();
  });
}

}  // namespace kw
