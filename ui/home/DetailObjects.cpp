#include "ui/home/DetailObjects.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSValue>
#include <QJsonValue>
#include <QVariantList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/home/NativeActivityDetailModel.h"
#include "app/home/NativeCorrectionReceiptModel.h"
#include "app/home/NativeMatterDetail.h"
#include "store/NativeDetailStore.h"
#include "support/async/Executor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

const std::string& language() { return NativeLanguage::shared().identifier(); }

QString optionalText(const std::optional<std::string>& text) { return text ? qt(*text) : QString(); }

QVariantList artifactRows(const std::vector<NativeActivityArtifactRow>& rows) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(rows.size()));
  for (const NativeActivityArtifactRow& row : rows) list.append(QVariantMap{{QStringLiteral("text"), qt(row.text)}});
  return list;
}

}  // namespace

JSONValue nativeDetailJSON(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<JSONValue>()) return value.value<JSONValue>();
  if (!value.isValid() || value.isNull()) return JSONValue();
  // A JavaScript object handed on by a QML property arrives wrapped.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return nativeDetailJSON(value.value<QJSValue>().toVariant());
  // A plain QML value: through its JSON text, which our reader parses the
  // way every received value is parsed.
  const QJsonValue json = QJsonValue::fromVariant(value);
  if (json.isObject() || json.isArray()) {
    const QByteArray text = json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    return tryParseJSON(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))
        .value_or(JSONValue());
  }
  if (json.isString()) return JSONValue(json.toString().toStdString());
  if (json.isBool()) return JSONValue(json.toBool());
  if (json.isDouble()) return JSONValue(json.toDouble());
  return JSONValue();
}

// --- Host ---

QmlDetailHost::QmlDetailHost(NativeDetailStore& store, Executor& main, QObject* parent)
    : QObject(parent), store_(store), main_(main) {}

QmlDetailHost::~QmlDetailHost() = default;

// --- Shared page object ---

QmlDetailPage::QmlDetailPage(QObject* parent) : QObject(parent) {}

QmlDetailPage::~QmlDetailPage() { liveness_.invalidate(); }

QObject* QmlDetailPage::host() const { return host_; }

void QmlDetailPage::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlDetailHost*>(host);
  // The model belongs to the host it was made with.
  if (typed == host_ || started_) return;
  host_ = typed;
  Q_EMIT hostChanged();
  tryStart();
}

void QmlDetailPage::componentComplete() {
  complete_ = true;
  tryStart();
}

void QmlDetailPage::tryStart() {
  if (!complete_ || !host_ || started_) return;
  started_ = true;
  start(*host_);
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (alive) announce();
  });
  announce();
}

void QmlDetailPage::scheduleChanged() {
  if (posted_ || !host_) return;
  posted_ = true;
  host_->executor().post([this, alive = liveness_.token()] {
    if (!alive || !posted_) return;
    announce();
  });
}

void QmlDetailPage::announce() {
  posted_ = false;
  QVariantMap next = build();
  // Every binding of the page reads the one map: announce only a change.
  if (next == view_) return;
  view_ = std::move(next);
  Q_EMIT changed();
}

// --- Matter page ---

NativeMatterDetailState::NativeMatterDetailState(QObject* parent) : QmlDetailPage(parent) {}

NativeMatterDetailState::~NativeMatterDetailState() = default;

void NativeMatterDetailState::setLine(const QVariant& line) {
  // The page shows the matter as it was opened: the first line stays.
  if (started()) return;
  line_ = line;
  Q_EMIT lineChanged();
}

void NativeMatterDetailState::start(QmlDetailHost& host) {
  model_ = std::make_unique<NativeMatterDetailModel>(host.store(), nativeDetailJSON(line_));
  modelSubscription_ = model_->onChanged([this] { scheduleChanged(); });
}

QVariantMap NativeMatterDetailState::build() const {
  if (!model_) return {};
  QVariantList rows;
  for (const NativeMatterRecordRow& row : model_->rows(language())) {
    rows.append(QVariantMap{{QStringLiteral("key"), qt(row.key)},
                            {QStringLiteral("index"), static_cast<int>(row.index)},
                            {QStringLiteral("title"), qt(row.title)},
                            {QStringLiteral("date"), qt(row.date)},
                            {QStringLiteral("timeRange"), qt(row.timeRange)},
                            {QStringLiteral("accessibilityID"), qt(row.accessibilityID)}});
  }
  return {{QStringLiteral("name"), qt(model_->name(language()))},
          {QStringLiteral("rows"), rows},
          {QStringLiteral("askEnabled"), model_->askEnabled()}};
}

void NativeMatterDetailState::openRecord(int index) {
  if (model_ && index >= 0) model_->openRecord(static_cast<std::size_t>(index));
}

void NativeMatterDetailState::ask() {
  if (model_) model_->ask();
}

// --- Activity record page ---

NativeActivityDetailState::NativeActivityDetailState(QObject* parent) : QmlDetailPage(parent) {}

NativeActivityDetailState::~NativeActivityDetailState() {
  // The model goes before the signals its ask action would send.
  model_.reset();
}

void NativeActivityDetailState::setDetail(const QVariant& detail) {
  JSONValue next = nativeDetailJSON(detail);
  if (next == detail_) return;
  detail_ = std::move(next);
  pushInputs();
}

void NativeActivityDetailState::setRelatedMatter(const QVariant& matter) {
  JSONValue next = nativeDetailJSON(matter);
  if (next == relatedMatter_) return;
  relatedMatter_ = std::move(next);
  pushInputs();
}

void NativeActivityDetailState::setProjectName(const QString& name) {
  if (name == projectName_) return;
  projectName_ = name;
  pushInputs();
}

void NativeActivityDetailState::setBusyReporter(QObject* reporter) {
  if (reporter == reporter_) return;
  reporter_ = reporter;
  auto* typed = qobject_cast<QmlBusyReporter*>(reporter);
  report_ = typed ? typed->function() : std::function<void(bool)>();
  pushInputs();
}

void NativeActivityDetailState::pushInputs() {
  Q_EMIT inputsChanged();
  if (!model_) return;
  NativeActivityDetailModel::Inputs inputs;
  inputs.detail = detail_;
  inputs.onBusyChange = report_;
  inputs.onAskBrannock = [this] { Q_EMIT askBrannock(); };
  inputs.relatedMatter = relatedMatter_;
  inputs.projectName = projectName_.toStdString();
  model_->setInputs(std::move(inputs));
}

void NativeActivityDetailState::start(QmlDetailHost& host) {
  NativeActivityDetailModel::Inputs inputs;
  inputs.detail = detail_;
  inputs.onBusyChange = report_;
  // The model calls it synchronously from `ask`, while this object lives.
  inputs.onAskBrannock = [this] { Q_EMIT askBrannock(); };
  inputs.relatedMatter = relatedMatter_;
  inputs.projectName = projectName_.toStdString();
  model_ = std::make_unique<NativeActivityDetailModel>(host.store(), host.executor(), std::move(inputs));
  modelSubscription_ = model_->onChanged([this] { scheduleChanged(); });
  model_->appear();
}

QVariantMap NativeActivityDetailState::build() const {
  if (!model_) return {};
  const std::string& l = language();
  const NativeActivityDetailModel& model = *model_;
  const NativeActivityRelatedMatter related = model.relatedMatter(l);
  QVariantList observations;
  for (const NativeActivityObservationRow& row : model.observations(l)) {
    observations.append(
        QVariantMap{{QStringLiteral("timeRange"), qt(row.timeRange)}, {QStringLiteral("summary"), qt(row.summary)}});
  }
  const std::optional<std::string> evidence = model.evidenceMessage(l);
  const std::optional<std::string> explanation = model.explanation();
  return {
      {QStringLiteral("title"), qt(model.title(l))},
      {QStringLiteral("timeRange"), qt(model.timeRange(l))},
      {QStringLiteral("summary"), qt(model.summary())},
      {QStringLiteral("hasExplanation"), explanation.has_value()},
      {QStringLiteral("explanation"), optionalText(explanation)},
      {QStringLiteral("related"), related.kind == NativeActivityRelatedMatter::Kind::none           ? QStringLiteral("none")
                                  : related.kind == NativeActivityRelatedMatter::Kind::unclassified ? QStringLiteral("unclassified")
                                                                                                    : QStringLiteral("matter")},
      {QStringLiteral("relatedName"), qt(related.name)},
      {QStringLiteral("project"), optionalText(model.project(l))},
      {QStringLiteral("category"), optionalText(model.category(l))},
      {QStringLiteral("observations"), observations},
      {QStringLiteral("screenshots"), artifactRows(model.screenshots(l))},
      {QStringLiteral("attachments"), artifactRows(model.attachments())},
      {QStringLiteral("hasEvidenceMessage"), evidence.has_value()},
      {QStringLiteral("evidenceMessage"), optionalText(evidence)},
      {QStringLiteral("storeError"), optionalText(model.storeError())},
      {QStringLiteral("hasResult"), !model.result().isNull()},
      {QStringLiteral("available"), model.available()},
      {QStringLiteral("busy"), model.busy()},
  };
}

void NativeActivityDetailState::openRelatedMatter() {
  if (model_) model_->openRelatedMatter();
}

void NativeActivityDetailState::ask() {
  if (model_) model_->askBrannock();
}

JSONTreeNode* NativeActivityDetailState::factsTree() {
  if (!model_) return nullptr;
  return JSONTreeNode::reuse(factsTree_, factsTreeValue_, model_->facts(), this);
}

JSONTreeNode* NativeActivityDetailState::resultTree() {
  if (!model_) return nullptr;
  return JSONTreeNode::reuse(resultTree_, resultTreeValue_, model_->result(), this);
}

void NativeActivityDetailState::openScreenshot(int index) {
  if (model_ && index >= 0) model_->openScreenshot(static_cast<std::size_t>(index));
}

void NativeActivityDetailState::openAttachment(int index) {
  if (model_ && index >= 0) model_->openAttachment(static_cast<std::size_t>(index));
}

// --- Correction receipt ---

NativeCorrectionReceiptState::NativeCorrectionReceiptState(QObject* parent) : QmlDetailPage(parent) {}

NativeCorrectionReceiptState::~NativeCorrectionReceiptState() {
  // Off screen: the start task ends with the receipt.
  if (model_) model_->disappear();
}

void NativeCorrectionReceiptState::setCorrection(const QVariant& correction) {
  JSONValue next = nativeDetailJSON(correction);
  if (next == correction_) return;
  correction_ = std::move(next);
  Q_EMIT correctionChanged();
  if (model_) model_->setCorrection(correction_);
}

void NativeCorrectionReceiptState::start(QmlDetailHost& host) {
  model_ = std::make_unique<NativeCorrectionReceiptModel>(host.store(), host.executor(), correction_);
  modelSubscription_ = model_->onChanged([this] { scheduleChanged(); });
  model_->appear();
}

QVariantMap NativeCorrectionReceiptState::build() const {
  if (!model_) return {};
  const std::string& l = language();
  const std::optional<std::string> failure = model_->failureText(l);
  return {{QStringLiteral("summary"), qt(model_->summary())},
          {QStringLiteral("accessibilityID"), qt(model_->accessibilityID())},
          {QStringLiteral("showsButton"), model_->showsButton()},
          {QStringLiteral("buttonTitle"), qt(model_->buttonTitle(l))},
          {QStringLiteral("buttonEnabled"), model_->buttonEnabled()},
          {QStringLiteral("hasFailure"), failure.has_value()},
          {QStringLiteral("failureText"), optionalText(failure)},
          {QStringLiteral("busy"), model_->busy()},
          {QStringLiteral("undone"), !model_->stands()}};
}

void NativeCorrectionReceiptState::press() {
  if (model_) model_->press();
}

}  // namespace kw
