#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kw {

// A symbol the views name ("gearshape", "xmark", ...), drawn from its SVG
// among the compiled-in icons in one colour. The icons are black shapes on
// transparency; the colour replaces the black, so one file serves every
// state. An unknown name draws nothing.
class WorkbenchSymbol : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)

 public:
  explicit WorkbenchSymbol(QQuickItem* parent = nullptr);
  QString name() const { return name_; }
  void setName(const QString& name);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  qreal size() const { return size_; }
  void setSize(qreal size);

  // Whether an icon of that name is compiled in.
  Q_INVOKABLE static bool exists(const QString& name);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void nameChanged();
  void colorChanged();
  void sizeChanged();

 private:
  QString name_;
  QColor color_ = Qt::black;
  qreal size_ = 13;
};

}  // namespace kw
