#include "features/transfer/linux/SecretServiceLegacyPasswords.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace kw {

namespace {

struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

}  // namespace

LegacyPasswordSource::Result SecretServiceLegacyPasswords::find(std::string_view service, std::string_view account) {
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectUnref> secrets(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  std::unique_ptr<GError, ErrorFree> error(raw);
  if (!secrets) return {Status::failed, {}};

  std::unique_ptr<GHashTable, TableUnref> attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(attributes.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(attributes.get(), g_strdup("account"), g_strndup(account.data(), account.size()));

  // No schema: the item may have been stored by any program.
  raw = nullptr;
  std::unique_ptr<GList, ItemListFree> items(secret_service_search_sync(
      secrets.get(), nullptr, attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw));
  error.reset(raw);
  if (error) return {Status::failed, {}};
  if (!items) return {Status::notFound, {}};

  auto* item = static_cast<SecretItem*>(items->data);
  std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
  // A locked item that stayed locked comes back without its secret.
  if (!value) return {Status::failed, {}};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return {Status::found, SecureBytes(bytes, bytes ? length : 0)};
}

}  // namespace kw
