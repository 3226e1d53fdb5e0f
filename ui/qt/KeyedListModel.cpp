#include "ui/qt/KeyedListModel.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kw {

KeyedListModel::KeyedListModel(QByteArray keyRoleName, QByteArray itemRoleName, QObject* parent)
    : QAbstractListModel(parent), keyRoleName_(std::move(keyRoleName)), itemRoleName_(std::move(itemRoleName)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Item& item = items_[static_cast<std::size_t>(index.row())];
  if (role == KeyRole) return item.key;
  if (role == ItemRole) return item.presentation;
  return {};
}

QHash<int, QByteArray> KeyedListModel::roleNames() const { return {{KeyRole, keyRoleName_}, {ItemRole, itemRoleName_}}; }

int KeyedListModel::indexOf(const QString& key) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

void KeyedListModel::setItems(std::vector<Item> next) {
  const int before = count();
  {
    // The difference below needs each key once: a repeat keeps its first
    // item.
    std::unordered_set<QString> seen;
    std::erase_if(next, [&](const Item& item) { return !seen.insert(item.key).second; });
  }
  std::unordered_map<QString, std::size_t> wanted;
  for (std::size_t i = 0; i < next.size(); ++i) wanted.emplace(next[i].key, i);
  // Items whose key goes, from the end so earlier indexes hold.
  for (int i = count() - 1; i >= 0; --i) {
    if (wanted.count(items_[static_cast<std::size_t>(i)].key)) continue;
    int first = i;
    while (first > 0 && !wanted.count(items_[static_cast<std::size_t>(first - 1)].key)) --first;
    beginRemoveRows({}, first, i);
    items_.erase(items_.begin() + first, items_.begin() + i + 1);
    endRemoveRows();
    i = first;
  }
  std::unordered_set<QString> kept;
  kept.reserve(items_.size());
  for (const Item& item : items_) kept.insert(item.key);
  // Then in order: an item in place stays (updated when it changed), one
  // further down moves up, a run of new ones is inserted at once.
  for (std::size_t i = 0; i < next.size(); ++i) {
    const int at = static_cast<int>(i);
    if (i < items_.size() && items_[i].key == next[i].key) {
      if (items_[i].presentation != next[i].presentation) {
        items_[i].presentation = std::move(next[i].presentation);
        Q_EMIT dataChanged(index(at), index(at), {ItemRole});
      }
      continue;
    }
    int found = -1;
    for (std::size_t j = i + 1; j < items_.size(); ++j) {
      if (items_[j].key == next[i].key) {
        found = static_cast<int>(j);
        break;
      }
    }
    if (found >= 0) {
      beginMoveRows({}, found, found, {}, at);
      Item moved = std::move(items_[static_cast<std::size_t>(found)]);
      items_.erase(items_.begin() + found);
      items_.insert(items_.begin() + at, std::move(moved));
      endMoveRows();
      --i;  // compare its presentation on the next pass
      continue;
    }
    std::size_t end = i + 1;
    while (end < next.size() && !kept.count(next[end].key)) ++end;
    beginInsertRows({}, at, static_cast<int>(end) - 1);
    items_.insert(items_.begin() + at, std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
    endInsertRows();
    i = end - 1;
  }
  if (count() != before) Q_EMIT countChanged();
}

}  // namespace kw
