#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>

#include "support/json/JSONValue.h"

namespace kw {

// One level of a JSON value for JSONTree.qml: its rows, and the node of a
// group, made only when the group is opened. Every node of a tree shares
// the one value it was made from.
class JSONTreeNode : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("JSONTreeNode is made by the objects that hold a value")

 public:
  JSONTreeNode(std::shared_ptr<const JSONValue> root, const JSONValue& value, QObject* parent);
  // A tree over its own copy of `value`, owned by `parent`.
  static JSONTreeNode* make(JSONValue value, QObject* parent);
  // The tree of `value` held in `kept`: the same node while the value
  // equals `keptValue`, else a new one owned by `parent` (the old one is
  // deleted later, once QML has let go of it).
  static JSONTreeNode* reuse(QPointer<JSONTreeNode>& kept, JSONValue& keptValue, JSONValue value, QObject* parent);

  // The level's rows, their texts in the interface language of the call:
  // {kind: "leaf" | "group" | "line", id, title, text}.
  Q_INVOKABLE QVariantList rows() const;
  // The node a group row opens to; null for any other row. Kept while
  // this node lives.
  Q_INVOKABLE kw::JSONTreeNode* child(int index);

  const JSONValue& value() const noexcept { return value_; }

 private:
  std::shared_ptr<const JSONValue> root_;
  const JSONValue& value_;
  std::map<int, JSONTreeNode*> children_;
};

}  // namespace kw
