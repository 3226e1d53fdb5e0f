#include "ui/devtools/DevToolsObjects.h"

#include <QMetaObject>
#include <QQmlEngine>
#include <string>
#include <utility>

#include "app/devtools/NativeCharacterLabModel.h"
#include "app/devtools/NativeDeveloperRuntimeActions.h"
#include "app/devtools/NativeDeveloperStore.h"
#include "app/devtools/NativeDeveloperToolsModel.h"
#include "app/devtools/NativeLiveParameterModel.h"
#include "app/devtools/NativeLogViewModel.h"
#include "support/localization/Localization.h"
#include "ui/devtools/LogRecords.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ss(const QString& text) { return text.toStdString(); }

QVariantList choices(const std::vector<NativeCharacterLabModel::Choice>& table) {
  QVariantList out;
  for (const auto& choice : table) {
    out.push_back(QVariantMap{{QStringLiteral("value"), qs(choice.id)}, {QStringLiteral("label"), qs(L(choice.labelKey))}});
  }
  return out;
}

QVariantList choices(const std::vector<NativeLiveParameterModel::Choice>& table) {
  QVariantList out;
  for (const auto& choice : table) {
    out.push_back(QVariantMap{{QStringLiteral("value"), qs(choice.id)}, {QStringLiteral("label"), qs(L(choice.labelKey))}});
  }
  return out;
}

template <class T>
T* owned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

}  // namespace

// --- QmlDevToolsObject ---

QmlDevToolsObject::QmlDevToolsObject(NativeDeveloperStore& store, QObject* parent)
    : QObject(parent), store_(store) {
  storeSubscription_ = store_.onWillChange([this] { schedule(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { schedule(); });
}

QmlDevToolsObject::~QmlDevToolsObject() = default;

void QmlDevToolsObject::schedule() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlDevToolsObject::refresh() {
  QVariantMap next = read();
  didRead();
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged();
}

JSONTreeNode* QmlDevToolsObject::tree(QPointer<JSONTreeNode>& kept, JSONValue& keptValue, const JSONValue& value) {
  return JSONTreeNode::reuse(kept, keptValue, value, this);
}

// --- QmlLogView ---

QmlLogView::QmlLogView(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QmlDevToolsObject(store, parent),
      model_(std::make_unique<NativeLogViewModel>(store, main)),
      records_(new NativeLogRecords(*model_, this)) {
  model_->onChanged = [this] { schedule(); };
  refresh();
}

QmlLogView::~QmlLogView() {
  model_->onChanged = nullptr;
  // Before the model it reads.
  delete records_;
}

void QmlLogView::appear() { model_->appear(); }
void QmlLogView::setLevel(const QString& level) { model_->setLevel(ss(level)); }
void QmlLogView::setCorrelationID(const QString& id) { model_->setCorrelationID(ss(id)); }
void QmlLogView::submitCorrelation() { model_->submitCorrelation(); }
void QmlLogView::refreshLogs() { model_->refreshPressed(); }
void QmlLogView::showRelated(const QString& id) { model_->showRelated(ss(id)); }
void QmlLogView::exportLogs() { model_->exportPressed(); }
void QmlLogView::askClear() { model_->askClear(); }
void QmlLogView::dismissClear() { model_->dismissClear(); }
void QmlLogView::confirmClear() { model_->confirmClear(); }
void QmlLogView::revealLogFile() { model_->revealLogFile(); }

JSONTreeNode* QmlLogView::recordTree(const QString& section, int index) {
  const auto& rows = section == QStringLiteral("client") ? model_->snapshot().client : model_->snapshot().backend;
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
  // Kept by record: details scrolled away and back show the same tree.
  QPointer<JSONTreeNode>& kept = trees_[rows[index].id];
  if (!kept) kept = JSONTreeNode::make(rows[index].value, this);
  return kept;
}

QVariantMap QmlLogView::read() const {
  const NativeLogViewModel& m = *model_;
  QVariantList levels;
  for (std::string_view level : NativeLogViewModel::levels) {
    levels.push_back(QVariantMap{{QStringLiteral("value"), qs(level)},
                                 {QStringLiteral("label"), qs(nativeLogLevelTitle(level))}});
  }
  return {{QStringLiteral("level"), qs(m.level())},
          {QStringLiteral("levels"), levels},
          {QStringLiteral("correlationID"), qs(m.correlationID())},
          {QStringLiteral("busy"), m.busy()},
          {QStringLiteral("message"), qs(m.message())},
          {QStringLiteral("confirmingClear"), m.confirmingClear()},
          {QStringLiteral("exportEnabled"), m.exportEnabled()}};
}

void QmlLogView::didRead() {
  if (!records_->update()) return;
  // A new document: its records have new ids, the old trees are unreachable.
  for (auto& [id, tree] : trees_) {
    if (tree) tree->deleteLater();
  }
  trees_.clear();
}

QObject* QmlLogView::records() const { return records_; }

// --- QmlRuntimeActions ---

QmlRuntimeActions::QmlRuntimeActions(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QmlDevToolsObject(store, parent), actions_(std::make_unique<NativeDeveloperRuntimeActions>(store, main)) {
  refresh();
}

QmlRuntimeActions::~QmlRuntimeActions() = default;

void QmlRuntimeActions::setSwitch(const QString& key, bool on) { actions_->setSwitch(ss(key), on); }
void QmlRuntimeActions::setValue(const QString& key, double value) { actions_->setValue(ss(key), value); }

QVariantMap QmlRuntimeActions::read() const {
  using A = NativeDeveloperRuntimeActions;
  const JSONValue settings = store_.settings();
  QVariantList switches;
  for (const auto& row : A::switches()) {
    switches.push_back(QVariantMap{{QStringLiteral("key"), qs(row.key)},
                                   {QStringLiteral("title"), qs(L(row.titleKey))},
                                   {QStringLiteral("on"), A::switchState(settings, row)}});
  }
  QVariantList values;
  for (const auto& row : A::values()) {
    const double value = A::value(settings, row);
    values.push_back(QVariantMap{{QStringLiteral("key"), qs(row.key)},
                                 {QStringLiteral("title"), qs(L(row.titleKey))},
                                 {QStringLiteral("value"), value},
                                 {QStringLiteral("text"), qs(A::valueText(value))},
                                 {QStringLiteral("lower"), row.lower},
                                 {QStringLiteral("upper"), row.upper}});
  }
  return {{QStringLiteral("switches"), switches}, {QStringLiteral("values"), values}};
}

// --- QmlLiveParameters ---

QmlLiveParameters::QmlLiveParameters(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QmlDevToolsObject(store, parent), model_(std::make_unique<NativeLiveParameterModel>(store, main)) {
  model_->onChanged = [this] { schedule(); };
  refresh();
}

QmlLiveParameters::~QmlLiveParameters() { model_->onChanged = nullptr; }

void QmlLiveParameters::appear() { model_->appear(); }
void QmlLiveParameters::disappear() { model_->disappear(); }
void QmlLiveParameters::refreshParameters() { model_->refreshPressed(); }
void QmlLiveParameters::resetAll() { model_->resetAll(); }
void QmlLiveParameters::runTest(const QString& id) { model_->runTest(ss(id)); }
void QmlLiveParameters::select(const QString& id) { model_->select(ss(id)); }
void QmlLiveParameters::setValue(double value) {
  if (!model_->selectedParameter().empty()) model_->setValue(model_->selectedParameter(), value);
}
void QmlLiveParameters::setHold(bool held) {
  if (!model_->selectedParameter().empty()) model_->setHold(model_->selectedParameter(), held);
}
void QmlLiveParameters::setAssessment(const QString& value) {
  if (!model_->selectedParameter().empty()) model_->setAssessment(model_->selectedParameter(), ss(value));
}
void QmlLiveParameters::setDraft(const QString& text) {
  if (!model_->selectedParameter().empty()) model_->setDraft(model_->selectedParameter(), ss(text));
}
void QmlLiveParameters::saveNote() {
  if (!model_->selectedParameter().empty()) model_->saveNote(model_->selectedParameter());
}

QVariantMap QmlLiveParameters::read() const {
  using M = NativeLiveParameterModel;
  const M& m = *model_;
  QVariantList options{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), qs(L("选择参数"))}}};
  for (const auto& p : M::parameters(m.catalog())) {
    options.push_back(QVariantMap{{QStringLiteral("value"), qs(p.id)}, {QStringLiteral("label"), qs(p.name)}});
  }
  QVariantMap out{{QStringLiteral("options"), options},
                  {QStringLiteral("selected"), qs(m.selectedParameter())},
                  {QStringLiteral("assessments"), choices(M::assessmentChoices())},
                  {QStringLiteral("tests"), choices(M::tests())}};
  if (const auto p = m.selected()) {
    const auto [lower, upper] = M::range(*p);
    const double value = m.shownValue(*p);
    out.insert(QStringLiteral("panel"), QVariantMap{{QStringLiteral("id"), qs(p->id)},
                                                    {QStringLiteral("value"), value},
                                                    {QStringLiteral("valueText"), qs(M::valueText(value))},
                                                    {QStringLiteral("lower"), lower},
                                                    {QStringLiteral("upper"), upper},
                                                    {QStringLiteral("held"), m.shownHold(*p)},
                                                    {QStringLiteral("assessment"), qs(m.assessment(p->id))},
                                                    {QStringLiteral("draft"), qs(m.draft(p->id))}});
  }
  return out;
}

// --- QmlCharacterLab ---

QmlCharacterLab::QmlCharacterLab(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QmlDevToolsObject(store, parent), model_(std::make_unique<NativeCharacterLabModel>(store, main)) {
  model_->onChanged = [this] { schedule(); };
  refresh();
}

QmlCharacterLab::~QmlCharacterLab() { model_->onChanged = nullptr; }

void QmlCharacterLab::appear() { model_->appear(); }
void QmlCharacterLab::disappear() { model_->disappear(); }
void QmlCharacterLab::preview(const QString& mood, const QString& intensity) {
  model_->preview(ss(mood), ss(intensity));
}
void QmlCharacterLab::endPreview() { model_->endPreview(); }
void QmlCharacterLab::setStyleX(double value) { model_->setStyleX(value); }
void QmlCharacterLab::setStyleY(double value) { model_->setStyleY(value); }
void QmlCharacterLab::editingChanged(bool editing) { model_->editingChanged(editing); }

QVariantMap QmlCharacterLab::read() const {
  using M = NativeCharacterLabModel;
  const M& m = *model_;
  return {{QStringLiteral("intensities"), choices(M::intensities())},
          {QStringLiteral("restingMood"), qs(M::restingMoodText(store_.snapshot()))},
          {QStringLiteral("persona"), qs(M::persona(m.styleX(), m.styleY()))},
          {QStringLiteral("styleX"), m.styleX()},
          {QStringLiteral("styleY"), m.styleY()},
          {QStringLiteral("xText"), qs(L("主动表达度 X · %@", {M::valueText(m.styleX())}))},
          {QStringLiteral("yText"), qs(L("亲密包装方式 Y · %@", {M::valueText(m.styleY())}))}};
}

void QmlCharacterLab::didRead() {
  using M = NativeCharacterLabModel;
  const M& m = *model_;
  // One entry per cell, row by row, with its mood's place in the grid.
  QVariantList next;
  int row = 0;
  for (const auto& mood : M::moods()) {
    const std::string moodLabel = L(mood.labelKey);
    int column = 0;
    for (const auto& intensity : M::intensities()) {
      const std::string intensityLabel = L(intensity.labelKey);
      next.push_back(QVariantMap{{QStringLiteral("row"), row},
                                 {QStringLiteral("column"), column++},
                                 {QStringLiteral("mood"), qs(mood.id)},
                                 {QStringLiteral("moodLabel"), qs(moodLabel)},
                                 {QStringLiteral("intensity"), qs(intensity.id)},
                                 {QStringLiteral("selected"), m.isSelected(mood.id, intensity.id)},
                                 {QStringLiteral("accessibleName"),
                                  qs(L("预览 %@，%@强度", {moodLabel, intensityLabel}))}});
    }
    ++row;
  }
  if (next == grid_) return;
  grid_ = std::move(next);
  Q_EMIT gridChanged();
}

// --- QmlDeveloperWindow ---

QmlDeveloperWindow::QmlDeveloperWindow(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QmlDevToolsObject(store, parent), model_(std::make_unique<NativeDeveloperToolsModel>(store, main)) {
  model_->onChanged = [this] { schedule(); };
  refresh();
}

QmlDeveloperWindow::~QmlDeveloperWindow() { model_->onChanged = nullptr; }

void QmlDeveloperWindow::appear() { model_->appear(); }
void QmlDeveloperWindow::select(const QString& workspace) {
  if (const auto chosen = nativeDeveloperWorkspace(ss(workspace))) model_->select(*chosen);
}
void QmlDeveloperWindow::setLevel(const QString& level) { model_->setLevel(ss(level)); }
void QmlDeveloperWindow::setCorrelationID(const QString& id) { model_->setCorrelationID(ss(id)); }
void QmlDeveloperWindow::setCharacterPatch(const QString& text) { model_->setCharacterPatch(ss(text)); }
void QmlDeveloperWindow::refreshWorkspace() { model_->refreshPressed(); }
void QmlDeveloperWindow::applyCharacterPatch() { model_->applyCharacterPatch(); }
void QmlDeveloperWindow::inspectRelated() { model_->inspectRelated(); }
void QmlDeveloperWindow::clearLogs() { model_->clearLogs(); }
void QmlDeveloperWindow::revealLogs() { model_->revealLogs(); }
void QmlDeveloperWindow::openProfileFolder() { model_->openProfileFolder(); }
JSONTreeNode* QmlDeveloperWindow::modelTree() { return tree(modelTree_, modelTreeValue_, model_->model()); }
JSONTreeNode* QmlDeveloperWindow::extraTree() { return tree(extraTree_, extraTreeValue_, model_->extra()); }

QVariantMap QmlDeveloperWindow::read() const {
  const NativeDeveloperToolsModel& m = *model_;
  QVariantList workspaces;
  for (NativeDeveloperWorkspace workspace : kNativeDeveloperWorkspaces) {
    workspaces.push_back(
        QVariantMap{{QStringLiteral("value"), qs(rawValue(workspace))}, {QStringLiteral("label"), qs(title(workspace))}});
  }
  QStringList lines;
  for (const std::string& line : m.runtimeLines()) lines.push_back(qs(line));
  const auto copy = m.copyText();
  QVariantList levels;
  for (std::string_view level : NativeLogViewModel::levels) {
    levels.push_back(QVariantMap{{QStringLiteral("value"), qs(level)}, {QStringLiteral("label"), qs(level)}});
  }
  return {{QStringLiteral("workspaces"), workspaces},
          {QStringLiteral("workspace"), qs(rawValue(m.workspace()))},
          {QStringLiteral("title"), qs(title(m.workspace()))},
          {QStringLiteral("busy"), m.busy()},
          {QStringLiteral("runtimeLines"), lines},
          {QStringLiteral("modelShown"), m.modelCardShown()},
          // Changes with the value, so the trees are asked for again.
          {QStringLiteral("modelText"), qs(copy.value_or(""))},
          {QStringLiteral("extraShown"), !m.extra().isNull()},
          {QStringLiteral("extraText"), qs(NativeDeveloperToolsModel::copyOf(m.extra()).value_or(""))},
          {QStringLiteral("copyShown"), copy.has_value()},
          {QStringLiteral("characterPatch"), qs(m.characterPatch())},
          {QStringLiteral("correlationID"), qs(m.correlationID())},
          {QStringLiteral("level"), qs(m.level())},
          {QStringLiteral("levels"), levels}};
}

// --- QmlDeveloperTools ---

QmlDeveloperTools::QmlDeveloperTools(NativeDeveloperStore& store, Executor& main, QObject* parent)
    : QObject(parent), store_(store), main_(main) {}

QObject* QmlDeveloperTools::logView(QObject* owner) { return owned(new QmlLogView(store_, main_, owner)); }
QObject* QmlDeveloperTools::developerWindow(QObject* owner) {
  return owned(new QmlDeveloperWindow(store_, main_, owner));
}
QObject* QmlDeveloperTools::runtimeActions(QObject* owner) {
  return owned(new QmlRuntimeActions(store_, main_, owner));
}
QObject* QmlDeveloperTools::liveParameters(QObject* owner) {
  return owned(new QmlLiveParameters(store_, main_, owner));
}
QObject* QmlDeveloperTools::characterLab(QObject* owner) { return owned(new QmlCharacterLab(store_, main_, owner)); }

}  // namespace kw
