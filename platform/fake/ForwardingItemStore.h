#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ItemStore.h"

namespace kw::platform {

// An item store that hands every call to another one. Tests derive from it
// and override only the calls where they stop or hold the process.
class ForwardingItemStore : public ItemStore {
 public:
  explicit ForwardingItemStore(std::shared_ptr<ItemStore> inner) : inner_(std::move(inner)) {}

  std::optional<std::string> read(std::string_view service, std::string_view account) override {
    return inner_->read(service, account);
  }
  std::vector<ListedItem> list(std::string_view service, std::string_view prefix, bool withData) override {
    return inner_->list(service, prefix, withData);
  }
  bool add(std::string_view service, std::string_view account, std::string_view data, const std::optional<ItemTag>& tag,
           std::string_view label) override {
    return inner_->add(service, account, data, tag, label);
  }
  void update(std::string_view service, std::string_view account, std::string_view data) override {
    inner_->update(service, account, data);
  }
  void remove(std::string_view service, std::string_view account) override { inner_->remove(service, account); }
  void removeIfTag(std::string_view service, std::string_view account, const ItemTag& tag) override {
    inner_->removeIfTag(service, account, tag);
  }

 private:
  std::shared_ptr<ItemStore> inner_;
};

}  // namespace kw::platform
