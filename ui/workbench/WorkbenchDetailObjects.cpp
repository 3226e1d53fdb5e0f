#include "ui/workbench/WorkbenchDetailObjects.h"

#include <algorithm>
#include <utility>

#include "app/workbench/NativeWorkbenchRecordModel.h"
#include "store/NativeDetailStore.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

const std::string& language() { return NativeLanguage::shared().identifier(); }

NativeWorkbenchDetailLayers::Row rowOf(const NativeWorkbenchDetailLayer& layer) {
  NativeWorkbenchDetailLayers::Row row;
  row.id = qt(layer.id);
  row.depth = static_cast<int>(layer.depth);
  const bool matter = layer.detail.kind == NativeWorkbenchDetail::Kind::matter;
  row.kind = matter ? QStringLiteral("matter") : QStringLiteral("record");
  row.cardID = matter ? QString() : qt(layer.detail.cardID);
  if (matter) row.matter = layer.detail.matter;
  row.top = layer.top;
  row.interactive = layer.interactive;
  row.opacity = layer.opacity;
  row.offset = layer.offset;
  return row;
}

// What a delegate of a kept layer shows, apart from its identity and page.
bool sameLook(const NativeWorkbenchDetailLayers::Row& a, const NativeWorkbenchDetailLayers::Row& b) {
  return a.top == b.top && a.interactive == b.interactive && a.opacity == b.opacity && a.offset == b.offset &&
         a.exiting == b.exiting;
}

const char* contentName(NativeWorkbenchRecordModel::Content content) {
  switch (content) {
    case NativeWorkbenchRecordModel::Content::loading:
      return "loading";
    case NativeWorkbenchRecordModel::Content::record:
      return "record";
    case NativeWorkbenchRecordModel::Content::blank:
      return "blank";
    case NativeWorkbenchRecordModel::Content::failure:
      return "failure";
  }
  return "failure";
}

}  // namespace

// --- Layers ---

int NativeWorkbenchDetailLayers::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NativeWorkbenchDetailLayers::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case LayerIDRole:
      return row.id;
    case DepthRole:
      return row.depth;
    case KindRole:
      return row.kind;
    case CardIDRole:
      return row.cardID;
    case MatterRole:
      return QVariant::fromValue(row.matter);
    case TopRole:
      return row.top;
    case InteractiveRole:
      return row.interactive;
    case OpacityRole:
      return row.opacity;
    case OffsetRole:
      return row.offset;
    case ExitingRole:
      return row.exiting;
    case EnteringRole:
      return row.entering;
    default:
      return {};
  }
}

QHash<int, QByteArray> NativeWorkbenchDetailLayers::roleNames() const {
  return {{LayerIDRole, "layerID"},   {DepthRole, "depth"},     {KindRole, "kind"},
          {CardIDRole, "cardID"},     {MatterRole, "matter"},   {TopRole, "isTop"},
          {InteractiveRole, "interactive"}, {OpacityRole, "layerOpacity"}, {OffsetRole, "offset"},
          {ExitingRole, "exiting"},   {EnteringRole, "entering"}};
}

void NativeWorkbenchDetailLayers::sync(const std::vector<NativeWorkbenchDetailLayer>& layers, bool slide,
                                       bool rebuild) {
  const int before = count();
  std::vector<Row> next;
  next.reserve(layers.size());
  for (const NativeWorkbenchDetailLayer& layer : layers) next.push_back(rowOf(layer));

  if (rebuild) {
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
    return;
  }

  const auto standing = static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return !row.exiting; }));
  // The layers that stay: the longest run from the bottom whose identities
  // match (an exiting layer pushed again comes back).
  std::size_t kept = 0;
  while (kept < rows_.size() && kept < next.size() && rows_[kept].id == next[kept].id) ++kept;
  for (std::size_t i = 0; i < kept; ++i) {
    Row& row = rows_[i];
    const bool entering = row.entering;
    if (sameLook(row, next[i])) continue;
    row = std::move(next[i]);
    row.entering = entering;
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at);
  }
  // Above them: a pop slides the layers it removed out (those that were
  // already sliding keep on); anything else goes at once.
  const bool pop = slide && next.size() < standing;
  for (std::size_t i = rows_.size(); i-- > kept;) {
    Row& row = rows_[i];
    if (pop && static_cast<std::size_t>(row.depth) >= next.size()) {
      if (row.exiting) continue;
      row.exiting = true;
      row.interactive = false;
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at);
      continue;
    }
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
  }
  if (kept < next.size()) {
    // A push onto a shown stack slides the new layers in; the first layers
    // of a stack arrive with the detail layer itself.
    const bool push = slide && next.size() > standing && standing > 0;
    for (std::size_t i = kept; i < next.size(); ++i) next[i].entering = push;
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(next.size()) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(kept), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(kept)),
                 std::make_move_iterator(next.end()));
    endInsertRows();
  }
  if (count() != before) Q_EMIT countChanged();
}

void NativeWorkbenchDetailLayers::removeExited(const QString& id) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id != id || !rows_[i].exiting) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
    endRemoveRows();
    Q_EMIT countChanged();
    return;
  }
}

// --- The stack ---

NativeWorkbenchDetailState::NativeWorkbenchDetailState(QObject* parent) : QmlDetailPage(parent) {}

NativeWorkbenchDetailState::~NativeWorkbenchDetailState() {
  if (model_) model_->disappear();
}

void NativeWorkbenchDetailState::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  Q_EMIT reduceMotionChanged();
  if (model_) modelChanged();
}

void NativeWorkbenchDetailState::start(QmlDetailHost& host) {
  model_ = std::make_unique<NativeWorkbenchDetailModel>(host.store(), host.executor());
  builtGeneration_ = model_->dataGeneration();
  focusRevision_ = model_->focusRevision();
  modelSubscription_ = model_->onChanged([this] { modelChanged(); });
  model_->appear();
  modelChanged();
}

void NativeWorkbenchDetailState::modelChanged() {
  const std::int64_t generation = model_->dataGeneration();
  const bool rebuild = generation != builtGeneration_;
  builtGeneration_ = generation;
  // With reduced motion nothing slides, and a layer that was sliding out
  // goes at once.
  layers_.sync(model_->layers(reduceMotion_), !reduceMotion_, rebuild);
  scheduleChanged();
  if (model_->focusRevision() != focusRevision_) {
    focusRevision_ = model_->focusRevision();
    if (const auto& depth = model_->focusedReturnDepth()) Q_EMIT focusRequested(static_cast<int>(*depth));
  }
}

QVariantMap NativeWorkbenchDetailState::build() const {
  if (!model_) return {};
  return {{QStringLiteral("interactive"), model_->interactive()},
          {QStringLiteral("showsBackOneLevel"), model_->showsBackOneLevel()},
          {QStringLiteral("headerEnabled"), model_->headerEnabled()},
          {QStringLiteral("dataGeneration"), static_cast<double>(model_->dataGeneration())}};
}

void NativeWorkbenchDetailState::close() {
  if (model_) model_->close();
}

void NativeWorkbenchDetailState::backOneLevel() {
  if (model_) model_->backOneLevel();
}

void NativeWorkbenchDetailState::exitCommand() {
  if (model_) model_->exitCommand();
}

void NativeWorkbenchDetailState::removeExited(const QString& layerID) { layers_.removeExited(layerID); }

// --- The record page ---

NativeWorkbenchRecordState::NativeWorkbenchRecordState(QObject* parent) : QmlDetailPage(parent) {}

NativeWorkbenchRecordState::~NativeWorkbenchRecordState() {
  if (model_) model_->disappear();
}

void NativeWorkbenchRecordState::setCardID(const QString& cardID) {
  // The page belongs to its card: another card is another page.
  if (started() || cardID == cardID_) return;
  cardID_ = cardID;
  Q_EMIT cardChanged();
}

void NativeWorkbenchRecordState::setDepth(int depth) {
  if (started() || depth == depth_ || depth < 0) return;
  depth_ = depth;
  Q_EMIT cardChanged();
}

void NativeWorkbenchRecordState::start(QmlDetailHost& host) {
  model_ = std::make_unique<NativeWorkbenchRecordModel>(host.store(), host.executor(), cardID_.toStdString(),
                                                        static_cast<std::size_t>(depth_));
  modelSubscription_ = model_->onChanged([this] { scheduleChanged(); });
  model_->appear();
}

QVariantMap NativeWorkbenchRecordState::build() const {
  if (!model_) return {};
  const std::string& l = language();
  return {{QStringLiteral("content"), QString::fromLatin1(contentName(model_->content()))},
          {QStringLiteral("loadingText"), qt(NativeWorkbenchRecordModel::loadingText(l))},
          {QStringLiteral("failureText"), qt(model_->failureText(l))},
          {QStringLiteral("detail"), QVariant::fromValue(model_->detail())},
          {QStringLiteral("matter"), QVariant::fromValue(model_->matter())},
          {QStringLiteral("projectName"), qt(model_->projectName())}};
}

void NativeWorkbenchRecordState::retry() {
  if (model_) model_->retry();
}

void NativeWorkbenchRecordState::askBrannock() {
  if (model_) model_->askBrannock();
}

QObject* NativeWorkbenchRecordState::busyReporter() {
  if (!model_) return nullptr;
  return new QmlBusyReporter(model_->busyReporter(), this);
}

}  // namespace kw
