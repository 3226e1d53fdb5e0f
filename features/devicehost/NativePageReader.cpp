#include "features/devicehost/NativePageReader.h"

#include <chrono>
#include <exception>
#include <utility>

#include "backend/records/BackendDeviceReadTask.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "support/base/NativeError.h"
#include "support/localization/Localization.h"

namespace kw {

namespace {

Clock::Duration seconds(double value) {
  return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

NativePageReader::NativePageReader(Executor& main, platform::PageReader& engine) : main_(main), engine_(engine) {}

NativePageReader::~NativePageReader() { cancelNavigation(); }

void NativePageReader::finish(std::exception_ptr error) { result_->finish(std::move(error)); }

void NativePageReader::cancel() {
  finish(std::make_exception_ptr(CancellationError()));
  cancelNavigation();
}

void NativePageReader::cancelNavigation() {
  if (deadline_) deadline_->cancel();
  if (extraction_) extraction_->cancel();
  deadline_.reset();
  extraction_.reset();
  // Posted: the page may be in the middle of telling us something.
  if (page_) {
    page_->stop();
    main_.post([page = std::shared_ptr<platform::WebPage>(std::move(page_))] {});
  }
}

Task<JSONValue> NativePageReader::read(std::string url) {
  const LivenessToken alive = alive_.token();
  platform::WebPage::Events events;
  // Redirects, scripts and meta refreshes go only where the backend's own
  // addresses may.
  events.allowNavigation = [](const std::string& target) { return BackendDeviceReadTask::validURL(target); };
  events.finished = [this, alive] {
    if (alive) loadFinished();
  };
  events.failed = [result = result_](const std::string& description) {
    result->finish(std::make_exception_ptr(NativeError(description)));
  };
  events.terminated = [result = result_] {
    result->finish(std::make_exception_ptr(NativeError(L("网页读取进程已退出。"))));
  };
  page_ = engine_.open(std::move(events));
  if (co_await isCancelled()) {
    cancelNavigation();
    throw CancellationError();
  }
  deadline_ = spawn(main_, watchdog());
  page_->load(url);

  std::exception_ptr failure;
  JSONValue value;
  try {
    auto waiting = result_->wait([] { return std::make_exception_ptr(CancellationError()); });
    value = co_await waiting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) cancelNavigation();
  if (failure) std::rethrow_exception(failure);
  co_return value;
}

Task<void> NativePageReader::watchdog() {
  const LivenessToken alive = alive_.token();
  try {
    co_await sleep(seconds(deadlineSeconds));
  } catch (const CancellationError&) {
    co_return;
  }
  if (!alive) co_return;
  finish(std::make_exception_ptr(NativeError(L("网页读取超时。"))));
  cancelNavigation();
}

void NativePageReader::loadFinished() {
  // A later load supersedes the extraction of an earlier one.
  if (extraction_) extraction_->cancel();
  extraction_ = spawn(main_, extract());
}

Task<void> NativePageReader::extract() {
  const LivenessToken alive = alive_.token();
  try {
    co_await sleep(seconds(extractionDelaySeconds));
  } catch (const CancellationError&) {
    co_return;
  }
  if (!alive || !page_) co_return;
  auto answer = std::make_shared<NativeAsyncResult<std::optional<std::string>>>();
  page_->evaluate(extractionScript, [answer](std::optional<std::string> text) { answer->finish(std::move(text)); });
  std::optional<std::string> html;
  try {
    auto waiting = answer->wait();
    html = co_await waiting;
  } catch (const CancellationError&) {
    co_return;
  }
  if (!alive || !page_) co_return;
  const std::string finalURL = page_->currentURL();
  if (html && !html->empty() && html->size() <= mostHTMLBytes && BackendDeviceReadTask::validURL(finalURL)) {
    result_->finish(JSONValue::object({{"html", std::move(*html)}, {"finalUrl", finalURL}}));
  } else if (!(co_await isCancelled())) {
    finish(std::make_exception_ptr(NativeError(L("网页未返回可读取内容。"))));
  }
}

}  // namespace kw
