#include "ui/design/JSONTreeNode.h"

#include <QQmlEngine>
#include <QVariantMap>
#include <utility>

#include "app/design/NativeJSONTree.h"

namespace kw {

JSONTreeNode::JSONTreeNode(std::shared_ptr<const JSONValue> root, const JSONValue& value, QObject* parent)
    : QObject(parent), root_(std::move(root)), value_(value) {}

JSONTreeNode* JSONTreeNode::make(JSONValue value, QObject* parent) {
  auto root = std::make_shared<const JSONValue>(std::move(value));
  const JSONValue& top = *root;
  auto* node = new JSONTreeNode(std::move(root), top, parent);
  QQmlEngine::setObjectOwnership(node, QQmlEngine::CppOwnership);
  return node;
}

JSONTreeNode* JSONTreeNode::reuse(QPointer<JSONTreeNode>& kept, JSONValue& keptValue, JSONValue value,
                                  QObject* parent) {
  if (kept && keptValue == value) return kept;
  if (kept) kept->deleteLater();
  keptValue = value;
  kept = make(std::move(value), parent);
  return kept;
}

QVariantList JSONTreeNode::rows() const {
  QVariantList out;
  const auto rows = nativeJSONTreeRows(value_);
  out.reserve(static_cast<qsizetype>(rows.size()));
  for (const NativeJSONTreeRow& row : rows) {
    const char* kind = row.kind == NativeJSONTreeRow::Kind::group  ? "group"
                       : row.kind == NativeJSONTreeRow::Kind::leaf ? "leaf"
                                                                   : "line";
    out.push_back(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                              {QStringLiteral("id"), QString::fromStdString(row.id)},
                              {QStringLiteral("title"), QString::fromStdString(row.title)},
                              {QStringLiteral("text"), QString::fromStdString(row.text)}});
  }
  return out;
}

JSONTreeNode* JSONTreeNode::child(int index) {
  if (auto found = children_.find(index); found != children_.end()) return found->second;
  const auto rows = nativeJSONTreeRows(value_);
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size() || !rows[index].child) return nullptr;
  auto* node = new JSONTreeNode(root_, *rows[index].child, this);
  QQmlEngine::setObjectOwnership(node, QQmlEngine::CppOwnership);
  children_.emplace(index, node);
  return node;
}

}  // namespace kw
