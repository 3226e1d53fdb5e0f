#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace kw {

// A list for QML whose items are keyed, each shown whole through one role
// (a map), changed by difference: an item whose key stays keeps its
// delegate (and whatever view state the delegate holds) and is updated in
// place only when its presentation changed, so a reload that changes
// nothing builds and changes no delegate.
class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Item {
    QString key;
    QVariantMap presentation;
  };
  enum Roles { KeyRole = Qt::UserRole + 1, ItemRole };

  // The roles' names as the delegates read them.
  KeyedListModel(QByteArray keyRoleName, QByteArray itemRoleName, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(items_.size()); }
  const std::vector<Item>& items() const { return items_; }
  // The index of the item with `key`, or -1.
  Q_INVOKABLE int indexOf(const QString& key) const;

  // Keys are expected unique; a repeated key keeps only its first item.
  void setItems(std::vector<Item> items);

 Q_SIGNALS:
  void countChanged();

 private:
  QByteArray keyRoleName_;
  QByteArray itemRoleName_;
  std::vector<Item> items_;
};

}  // namespace kw
