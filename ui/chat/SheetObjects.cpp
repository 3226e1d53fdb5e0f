#include "ui/chat/SheetObjects.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <utility>

#include "app/chatpage/NativeChatSearchModel.h"
#include "app/chatpage/NativeRelationshipPersona.h"
#include "app/chatpage/NativeRelationshipSheetModel.h"
#include "app/chatpage/NativeRelationshipText.h"
#include "store/NativeChatPageStore.h"
#include "support/async/Executor.h"
#include "support/localization/NativeLanguage.h"
#include "ui/chat/ChatObjects.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Whether `ids` begins with `prefix`.
bool startsWith(const std::vector<std::string>& ids, const std::vector<std::string>& prefix) {
  return ids.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), ids.begin());
}

// How a list view's rows move from `shown` to `ids`: nothing, rows
// appended after the ones shown, or a new list.
enum class RowChange { none, append, reset };

RowChange rowChange(const std::vector<std::string>& shown, const std::vector<std::string>& ids) {
  if (!startsWith(ids, shown)) return RowChange::reset;
  return ids.size() == shown.size() ? RowChange::none : RowChange::append;
}

}  // namespace

// --- Search hits ---

void NativeChatSearchHits::setSource(const NativeChatSearchModel* model, const QmlChatHost* host) {
  model_ = model;
  host_ = host;
  update();
}

void NativeChatSearchHits::update() {
  std::vector<std::string> ids;
  if (model_) {
    ids.reserve(model_->items().size());
    for (std::size_t i = 0; i < model_->items().size(); ++i) ids.push_back(model_->itemID(i));
  }
  applyRows(std::move(ids));
}

void NativeChatSearchHits::applyRows(std::vector<std::string> ids) {
  const RowChange change = rowChange(shownIDs_, ids);
  if (change == RowChange::none) return;
  const int before = shown_;
  if (change == RowChange::append) {
    beginInsertRows({}, shown_, static_cast<int>(ids.size()) - 1);
    shownIDs_ = std::move(ids);
    shown_ = static_cast<int>(shownIDs_.size());
    endInsertRows();
  } else {
    beginResetModel();
    shownIDs_ = std::move(ids);
    shown_ = static_cast<int>(shownIDs_.size());
    endResetModel();
  }
  if (shown_ != before) Q_EMIT countChanged();
}

void NativeChatSearchHits::relabel() {
  if (shown_ > 0) Q_EMIT dataChanged(index(0), index(shown_ - 1), {PeriodRole, SnippetRole});
}

int NativeChatSearchHits::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant NativeChatSearchHits::data(const QModelIndex& index, int role) const {
  if (!model_ || !index.isValid() || index.row() >= shown_) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= model_->items().size()) return {};
  switch (role) {
    case HitIDRole:
      return qt(shownIDs_[row]);
    case PeriodRole: {
      const double now = host_ && host_->now ? host_->now() : 0;
      return qt(model_->periodLabel(row, now, host_ ? host_->calendar : NativeChatCalendar::current()));
    }
    case SnippetRole:
      return qt(model_->snippet(row));
    default:
      return {};
  }
}

QHash<int, QByteArray> NativeChatSearchHits::roleNames() const {
  return {{HitIDRole, "hitID"}, {PeriodRole, "period"}, {SnippetRole, "snippet"}};
}

// --- Search sheet ---

NativeChatSearchState::NativeChatSearchState(QObject* parent) : QObject(parent) {}

NativeChatSearchState::~NativeChatSearchState() {
  liveness_.invalidate();
  hits_.setSource(nullptr, nullptr);
}

QObject* NativeChatSearchState::host() const { return host_; }

void NativeChatSearchState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlChatHost*>(host);
  if (typed == host_ || model_) return;
  host_ = typed;
  start();
  Q_EMIT changed();
}

void NativeChatSearchState::componentComplete() {
  complete_ = true;
  start();
}

void NativeChatSearchState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeChatSearchModel>(host_->store(), host_->executor());
  hits_.setSource(model_.get(), host_);
  modelSubscription_ = model_->onChanged([this] {
    hits_.update();
    Q_EMIT changed();
  });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (alive) hits_.relabel();
  });
  Q_EMIT changed();
}

QString NativeChatSearchState::query() const { return model_ ? qt(model_->query()) : QString(); }

void NativeChatSearchState::setQuery(const QString& query) {
  if (model_) model_->setQuery(query.toStdString());
}

bool NativeChatSearchState::canSearch() const { return model_ && model_->canSearch(); }
bool NativeChatSearchState::loading() const { return model_ && model_->loading(); }
bool NativeChatSearchState::failed() const { return model_ && model_->failed(); }
bool NativeChatSearchState::showsNoHits() const { return model_ && model_->showsNoHits(); }
bool NativeChatSearchState::showsEarlier() const { return model_ && model_->showsEarlier(); }

void NativeChatSearchState::submit() {
  if (model_) model_->submit();
}

void NativeChatSearchState::earlier() {
  if (model_) model_->earlier();
}

void NativeChatSearchState::close() {
  if (model_) model_->close();
}

// --- Relationship changes ---

void NativeRelationshipChanges::setSource(const NativeRelationshipSheetModel* model, const QmlChatHost* host) {
  model_ = model;
  host_ = host;
  update();
}

void NativeRelationshipChanges::update() {
  std::vector<std::string> ids;
  if (model_) {
    ids.reserve(model_->history().size());
    for (const JSONValue& item : model_->history()) ids.push_back(relationshipItemID(item));
  }
  applyRows(std::move(ids));
}

void NativeRelationshipChanges::applyRows(std::vector<std::string> ids) {
  const RowChange change = rowChange(shownIDs_, ids);
  if (change == RowChange::none) return;
  const int before = shown_;
  if (change == RowChange::append) {
    beginInsertRows({}, shown_, static_cast<int>(ids.size()) - 1);
    shownIDs_ = std::move(ids);
    shown_ = static_cast<int>(shownIDs_.size());
    endInsertRows();
  } else {
    beginResetModel();
    shownIDs_ = std::move(ids);
    shown_ = static_cast<int>(shownIDs_.size());
    endResetModel();
  }
  if (shown_ != before) Q_EMIT countChanged();
}

int NativeRelationshipChanges::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant NativeRelationshipChanges::data(const QModelIndex& index, int role) const {
  if (!model_ || !index.isValid() || index.row() >= shown_) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= model_->history().size()) return {};
  const JSONValue& item = model_->history()[row];
  const NativeChatCalendar calendar = host_ ? host_->calendar : NativeChatCalendar::current();
  switch (role) {
    case ChangeIDRole:
      return qt(shownIDs_[row]);
    case PeriodRole:
      return qt(nativeRelationshipPeriod(item.number("occurredAt", 0), calendar));
    case ChipsRole: {
      QStringList chips;
      for (const std::string& text : nativeRelationshipDeltas(item)) chips.append(qt(text));
      return chips;
    }
    case LabelRole:
      return qt(nativeRelationshipChangeLabel(item, calendar));
    default:
      return {};
  }
}

QHash<int, QByteArray> NativeRelationshipChanges::roleNames() const {
  return {{ChangeIDRole, "changeID"}, {PeriodRole, "period"}, {ChipsRole, "chips"}, {LabelRole, "label"}};
}

// --- Relationship sheet ---

NativeRelationshipSheetState::NativeRelationshipSheetState(QObject* parent) : QObject(parent) {}

NativeRelationshipSheetState::~NativeRelationshipSheetState() {
  liveness_.invalidate();
  changes_.setSource(nullptr, nullptr);
}

QObject* NativeRelationshipSheetState::host() const { return host_; }

void NativeRelationshipSheetState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlChatHost*>(host);
  if (typed == host_ || model_) return;
  host_ = typed;
  start();
  Q_EMIT changed();
}

void NativeRelationshipSheetState::componentComplete() {
  complete_ = true;
  start();
}

void NativeRelationshipSheetState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeRelationshipSheetModel>(host_->store(), host_->executor());
  changes_.setSource(model_.get(), host_);
  modelSubscription_ = model_->onChanged([this] { modelChanged(); });
  // The header, the bar and the persona follow the character object as the
  // store publishes it, read once per turn of the main executor.
  storeSubscription_ = host_->store().onChatPageWillChange([this] {
    if (characterPosted_ || !host_) return;
    characterPosted_ = true;
    host_->executor().post([this, alive = liveness_.token()] {
      if (!alive) return;
      characterPosted_ = false;
      readCharacter();
      Q_EMIT changed();
    });
  });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (!alive) return;
    changes_.update();
    if (changes_.count() > 0) {
      Q_EMIT changes_.dataChanged(changes_.index(0), changes_.index(changes_.count() - 1));
    }
    Q_EMIT changed();
  });
  readCharacter();
  Q_EMIT changed();
}

void NativeRelationshipSheetState::readCharacter() {
  const NativeChatPageReading reading = host_->store().chatPageReading();
  const JSONValue* character = reading.snapshot.find("character");
  character_ = character ? *character : JSONValue();
}

void NativeRelationshipSheetState::modelChanged() {
  changes_.update();
  if (model_->curve() != curve_) {
    curve_ = model_->curve();
    curvePoints_ = nativeRelationshipCurvePoints(curve_);
    Q_EMIT curveChanged();
  }
  Q_EMIT changed();
}

QString NativeRelationshipSheetState::title() const { return qt(nativeRelationshipTitle(character_)); }

QString NativeRelationshipSheetState::bondText() const {
  return qt(nativeRelationshipNumber(nativeRelationshipState(character_).number("bond", 0)));
}

QVariantList NativeRelationshipSheetState::bondFill() const {
  QVariantList fill;
  for (double segment : nativeBondBarFill(nativeRelationshipState(character_).number("bond", 0))) fill.append(segment);
  return fill;
}

QString NativeRelationshipSheetState::styleLabel() const {
  return qt(nativeRelationshipStyleLabel(nativeRelationshipStyleID(nativeRelationshipState(character_))));
}

QString NativeRelationshipSheetState::coordinates() const {
  return qt(nativeRelationshipCoordinates(nativeRelationshipState(character_)));
}

double NativeRelationshipSheetState::markerX() const {
  return nativeRelationshipMarker(nativeRelationshipState(character_), 1, 1).x;
}

double NativeRelationshipSheetState::markerY() const {
  return nativeRelationshipMarker(nativeRelationshipState(character_), 1, 1).y;
}

bool NativeRelationshipSheetState::loading() const { return model_ && model_->loading(); }
bool NativeRelationshipSheetState::failed() const { return model_ && model_->failed(); }
bool NativeRelationshipSheetState::showsEmpty() const { return model_ && model_->showsEmpty(); }
bool NativeRelationshipSheetState::showsEarlier() const { return model_ && model_->nextCursor().has_value(); }
QString NativeRelationshipSheetState::curveValue() const { return qt(nativeRelationshipCurveValue(curvePoints_)); }

void NativeRelationshipSheetState::appear() {
  if (!model_) return;
  readCharacter();
  model_->appear();
}

void NativeRelationshipSheetState::close() {
  if (model_) model_->close();
}

void NativeRelationshipSheetState::earlier() {
  if (model_) model_->earlier();
}

void NativeRelationshipSheetState::retry() {
  if (model_) model_->retry();
}

// --- Curve ---

NativeRelationshipCurveItem::NativeRelationshipCurveItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitHeight(nativeRelationshipCurveHeight);
}

QObject* NativeRelationshipCurveItem::sheet() const { return sheet_; }

void NativeRelationshipCurveItem::setSheet(QObject* sheet) {
  auto* typed = qobject_cast<NativeRelationshipSheetState*>(sheet);
  if (typed == sheet_) return;
  QObject::disconnect(connection_);
  sheet_ = typed;
  if (sheet_) {
    connection_ = connect(sheet_, &NativeRelationshipSheetState::curveChanged, this, [this] { update(); });
  }
  update();
  Q_EMIT sheetChanged();
}

void NativeRelationshipCurveItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT colorChanged();
}

void NativeRelationshipCurveItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

void NativeRelationshipCurveItem::paint(QPainter* painter) {
  if (!sheet_) return;
  const NativeRelationshipCurveGeometry geometry =
      nativeRelationshipCurveGeometry(sheet_->curvePoints(), width(), height());
  painter->setRenderHint(QPainter::Antialiasing);
  QPainterPath line;
  for (std::size_t i = 0; i < geometry.points.size(); ++i) {
    const QPointF at(geometry.points[i].x, geometry.points[i].y);
    if (geometry.startsSubpath[i]) {
      line.moveTo(at);
    } else {
      line.lineTo(at);
    }
  }
  QPen pen(color_, 1);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  painter->strokePath(line, pen);
  if (geometry.dot) {
    constexpr double radius = nativeRelationshipCurveDotDiameter / 2;
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->drawEllipse(QPointF(geometry.dot->x, geometry.dot->y), radius, radius);
  }
}

}  // namespace kw
