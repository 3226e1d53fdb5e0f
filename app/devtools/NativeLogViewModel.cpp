#include "app/devtools/NativeLogViewModel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "app/devtools/NativeDeveloperStore.h"
#include "support/async/CancellationCheck.h"
#include "support/async/Spawn.h"
#include "support/base/UUID.h"
#include "support/localization/Localization.h"
#include "support/text/Whitespace.h"

namespace kw {

namespace {

constexpr std::string_view kLevelTitleKeys[] = {"全部", "详细", "信息", "警告", "错误"};

std::vector<DiagnosticRow> newestFirst(const JSONValue& document, std::string_view section) {
  std::vector<DiagnosticRow> rows;
  const JSONValue* page = document.find(section);
  const JSONValue* entries = page ? page->find("entries") : nullptr;
  if (!entries || !entries->isArray()) return rows;
  const auto& values = entries->values();
  rows.reserve(values.size());
  for (auto it = values.rbegin(); it != values.rend(); ++it) rows.push_back({makeUUID(), *it});
  return rows;
}

std::optional<std::string> textMember(const JSONValue& value, std::string_view key) {
  const JSONValue* member = value.find(key);
  if (member && member->isString()) return member->text();
  return std::nullopt;
}

NativeLogViewModel::Section section(std::string title, const std::vector<DiagnosticRow>& rows,
                                    const JSONValue& document, std::string_view pageKey,
                                    std::string_view issueKey) {
  NativeLogViewModel::Section out;
  out.title = std::move(title);
  out.rows = &rows;
  if (auto issue = textMember(document, issueKey)) {
    out.issue = *issue == "backend_not_connected" ? L("服务未连接，本机日志仍可查看和导出。")
                                                   : L("日志暂不可用：%@", {*issue});
  }
  const JSONValue* page = document.find(pageKey);
  const JSONValue* truncated = page ? page->find("truncated") : nullptr;
  if (truncated && truncated->boolean() == true) out.truncated = L("仅显示最近的匹配记录；导出包含当前筛选结果。");
  return out;
}

}  // namespace

DiagnosticSnapshot::DiagnosticSnapshot(JSONValue document)
    : value(std::move(document)), client(newestFirst(value, "client")), backend(newestFirst(value, "backend")) {}

std::string nativeLogLevelTitle(std::string_view label) {
  std::string lower(label);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t i = 0; i < std::size(NativeLogViewModel::levels); ++i) {
    if (lower == NativeLogViewModel::levels[i]) return L(kLevelTitleKeys[i]);
  }
  return std::string(label);
}

NativeLogViewModel::Record NativeLogViewModel::record(const JSONValue& value) {
  Record out;
  out.event = value.text("event", "");
  std::vector<std::string> parts;
  if (auto time = textMember(value, "time")) parts.push_back(*time);
  if (auto label = textMember(value, "levelLabel")) parts.push_back(nativeLogLevelTitle(*label));
  if (auto code = textMember(value, "code")) parts.push_back(*code);
  for (std::size_t i = 0; i < parts.size(); ++i) out.meta += (i ? " · " : "") + parts[i];
  out.relatedID = textMember(value, "operationId");
  if (!out.relatedID) out.relatedID = textMember(value, "requestId");
  return out;
}

NativeLogViewModel::NativeLogViewModel(NativeDeveloperStore& store, Executor& main, JSONValue initial)
    : store_(store),
      main_(main),
      level_(textMember(initial, "level").value_or("all")),
      correlationID_(textMember(initial, "correlationId").value_or("")),
      snapshot_(std::move(initial)) {}

NativeLogViewModel::~NativeLogViewModel() { liveness_.invalidate(); }

void NativeLogViewModel::changed() {
  if (onChanged) onChanged();
}

void NativeLogViewModel::start(Task<void> (NativeLogViewModel::*flow)(LivenessToken)) {
  const LivenessToken alive = liveness_.token();
  spawnWhileAlive(main_, alive, [this, flow, alive] { return (this->*flow)(alive); });
}

void NativeLogViewModel::appear() {
  if (snapshot_.value.isNull()) start(&NativeLogViewModel::refreshFlow);
}

void NativeLogViewModel::setLevel(std::string level) {
  if (level == level_) return;
  level_ = std::move(level);
  changed();
  start(&NativeLogViewModel::refreshFlow);
}

void NativeLogViewModel::setCorrelationID(std::string id) {
  if (id == correlationID_) return;
  correlationID_ = std::move(id);
  changed();
}

void NativeLogViewModel::submitCorrelation() { start(&NativeLogViewModel::refreshFlow); }

void NativeLogViewModel::refreshPressed() { start(&NativeLogViewModel::refreshFlow); }

void NativeLogViewModel::showRelated(const std::string& id) {
  correlationID_ = id;
  changed();
  start(&NativeLogViewModel::refreshFlow);
}

void NativeLogViewModel::exportPressed() { start(&NativeLogViewModel::exportFlow); }

void NativeLogViewModel::askClear() {
  confirmingClear_ = true;
  changed();
}

void NativeLogViewModel::dismissClear() {
  confirmingClear_ = false;
  changed();
}

void NativeLogViewModel::confirmClear() {
  confirmingClear_ = false;
  changed();
  start(&NativeLogViewModel::clearFlow);
}

void NativeLogViewModel::revealLogFile() { store_.revealRuntimeLog(); }

Task<void> NativeLogViewModel::refresh() { return refreshFlow(liveness_.token()); }

Task<void> NativeLogViewModel::refreshFlow(LivenessToken alive) {
  if (!alive || busy_) co_return;
  busy_ = true;
  changed();
  std::string level = level_;
  std::string id(text::trimWhitespacesAndNewlines(correlationID_));
  auto loading = store_.diagnosticSnapshot(std::move(level), std::move(id));
  JSONValue document;
  try {
    document = co_await loading;
  } catch (...) {
    // Only a cancellation ends the load without a document.
    if (alive) {
      busy_ = false;
      changed();
    }
    throw;
  }
  if (!alive) co_return;
  snapshot_ = DiagnosticSnapshot(std::move(document));
  busy_ = false;
  changed();
}

Task<void> NativeLogViewModel::exportFlow(LivenessToken alive) {
  // The document as it is now: a refresh while the save dialog is open
  // does not change what is written.
  JSONValue document = snapshot_.value;
  std::exception_ptr failure;
  try {
    auto exporting = store_.exportDiagnostics(std::move(document));
    const bool written = co_await exporting;
    if (!alive || !written) co_return;
    message_ = L("日志已导出。");
    changed();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isCancellation(failure)) std::rethrow_exception(failure);
  store_.recordFailure("error", "diagnostics.export_failed", failure, "export");
  if (!alive) co_return;
  message_ = L("日志导出失败，请重试。");
  changed();
}

Task<void> NativeLogViewModel::clearFlow(LivenessToken alive) {
  try {
    store_.clearRuntimeLog();
  } catch (...) {
    store_.recordFailure("error", "diagnostics.clear_failed", std::current_exception(), "clear");
    message_ = L("日志清空失败，请重试。");
    changed();
    co_return;
  }
  auto reloading = refreshFlow(alive);
  co_await reloading;
}

NativeLogViewModel::Section NativeLogViewModel::clientSection() const {
  return section(L("客户端"), snapshot_.client, snapshot_.value, "client", "clientIssue");
}

NativeLogViewModel::Section NativeLogViewModel::serviceSection() const {
  return section(L("服务"), snapshot_.backend, snapshot_.value, "backend", "backendIssue");
}

}  // namespace kw
