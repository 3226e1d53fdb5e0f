#include "ui/design/PerformanceAnchors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJSValue>
#include <QJsonValue>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QVariantMap>
#include <QWindow>

#include "selfcheck/NativePerformanceObservation.h"
#include "support/json/JSON.h"

namespace kw {

namespace {

std::weak_ptr<NativePerformanceObservation>& installed() {
  static std::weak_ptr<NativePerformanceObservation> observation;
  return observation;
}

// A value of the QML engine as JSON; null for what JSON cannot hold.
JSONValue jsonOf(const QVariant& value) {
  // A JavaScript object bound to a "var" property arrives as a QJSValue.
  const QVariant plain = value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
  const QJsonValue json = QJsonValue::fromVariant(plain);
  if (json.isObject()) return parseJSON(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact).toStdString());
  if (json.isArray()) return parseJSON(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact).toStdString());
  if (json.isBool()) return JSONValue(json.toBool());
  if (json.isDouble()) return JSONValue(json.toDouble());
  if (json.isString()) return JSONValue(json.toString().toStdString());
  return JSONValue();
}

// A control's item: where it lies when the run asks, not when it was
// registered, since the window may have moved or resized in between.
class ItemControl final : public NativePerformanceControl {
 public:
  explicit ItemControl(QQuickItem* item) : item_(item) {}

  const void* window() const override {
    QPoint offset;
    return windowOf(offset);
  }
  NativeRect frame() const override {
    QPoint offset;
    if (windowOf(offset) == nullptr) return {};
    const QRectF scene = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
    return {scene.x() + offset.x(), scene.y() + offset.y(), scene.width(), scene.height()};
  }

 private:
  // A view hosted in a widget draws into an off-screen window; the window
  // on the screen is the widget's, with the widget's offset in it.
  QWindow* windowOf(QPoint& offset) const {
    if (!item_ || item_->window() == nullptr) return nullptr;
    if (QWindow* shown = QQuickRenderControl::renderWindowFor(item_->window(), &offset)) return shown;
    offset = {};
    return item_->window();
  }

  QPointer<QQuickItem> item_;
};

}  // namespace

void QmlPerformanceObservation::install(std::weak_ptr<NativePerformanceObservation> observation) {
  installed() = std::move(observation);
}

std::shared_ptr<NativePerformanceObservation> QmlPerformanceObservation::current() { return installed().lock(); }

PerformancePageReport::PerformancePageReport(QQuickItem* parent) : QQuickItem(parent) {}

void PerformancePageReport::setPage(const QString& page) {
  if (page_ == page) return;
  page_ = page;
  Q_EMIT pageChanged();
  report();
}

void PerformancePageReport::setContents(const QVariant& contents) {
  contents_ = contents;
  Q_EMIT contentsChanged();
  report();
}

void PerformancePageReport::setRows(QAbstractItemModel* rows) {
  if (rows_ == rows) return;
  for (auto* connection : {&rowsReset_, &rowsInserted_, &rowsRemoved_, &rowsMoved_, &rowsChangedData_}) {
    disconnect(*connection);
  }
  rows_ = rows;
  if (rows != nullptr) {
    rowsReset_ = connect(rows, &QAbstractItemModel::modelReset, this, &PerformancePageReport::report);
    rowsInserted_ = connect(rows, &QAbstractItemModel::rowsInserted, this, &PerformancePageReport::report);
    rowsRemoved_ = connect(rows, &QAbstractItemModel::rowsRemoved, this, &PerformancePageReport::report);
    rowsMoved_ = connect(rows, &QAbstractItemModel::rowsMoved, this, &PerformancePageReport::report);
    rowsChangedData_ = connect(rows, &QAbstractItemModel::dataChanged, this, &PerformancePageReport::report);
  }
  Q_EMIT rowsChanged();
  report();
}

void PerformancePageReport::componentComplete() {
  QQuickItem::componentComplete();
  report();
}

void PerformancePageReport::report() {
  if (!isComponentComplete() || page_.isEmpty()) return;
  const auto observation = QmlPerformanceObservation::current();
  if (!observation) return;
  JSONValue contents = jsonOf(contents_);
  if (rows_ && !rowsMember_.isEmpty()) {
    if (!contents.isObject()) contents = JSONValue(JSONValue::Object{});
    const int role = rows_->roleNames().key("row", -1);
    JSONValue::Array texts;
    for (int index = 0; index < rows_->rowCount(); ++index) {
      const QVariantMap row = rows_->data(rows_->index(index, 0), role).toMap();
      if (row.value(QStringLiteral("kind")).toString() == QLatin1String("system")) continue;
      texts.emplace_back(row.value(QStringLiteral("text")).toString().toStdString());
    }
    (*contents.mutableObject())[rowsMember_.toStdString()] = JSONValue(std::move(texts));
  }
  observation->reportPage(page_.toStdString(), std::move(contents));
}

PerformanceControlReport::PerformanceControlReport(QQuickItem* parent) : QQuickItem(parent) {}

void PerformanceControlReport::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  Q_EMIT nameChanged();
  report();
}

void PerformanceControlReport::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  Q_EMIT targetChanged();
  report();
}

void PerformanceControlReport::componentComplete() {
  QQuickItem::componentComplete();
  report();
}

void PerformanceControlReport::report() {
  if (!isComponentComplete() || name_.isEmpty() || !target_) return;
  if (const auto observation = QmlPerformanceObservation::current()) {
    observation->registerControl(name_.toStdString(), std::make_shared<ItemControl>(target_));
  }
}

}  // namespace kw
