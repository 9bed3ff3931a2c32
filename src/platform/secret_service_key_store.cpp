#include "platform/secret_service_key_store.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "core/crypto/sodium_init.hpp"

namespace vestrel {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

const SecretSchema& device_key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.vestrel.DeviceKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

AttributesPtr device_key_attributes() {
  AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("purpose"), const_cast<char*>("session-protection"));
  return attributes;
}

// Searches without SECRET_SEARCH_UNLOCK, so a locked item is reported as locked instead of
// bringing up an unlock prompt.
enum class Lookup { Found, Missing, Unusable };

Lookup find_key(SecretService* service, Key32& key) {
  GError* raw_error = nullptr;
  const auto attributes = device_key_attributes();
  ItemListPtr items(secret_service_search_sync(service, &device_key_schema(), attributes.get(),
                                               SECRET_SEARCH_LOAD_SECRETS, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return Lookup::Unusable;
  if (!items) return Lookup::Missing;
  auto* item = static_cast<SecretItem*>(items->data);
  if (secret_item_get_locked(item)) return Lookup::Unusable;
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return Lookup::Unusable;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (bytes == nullptr || length != key.size()) return Lookup::Unusable;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes), key.size(), key.data());
  return Lookup::Found;
}

// Stores only into a default collection that exists and is unlocked: creating or unlocking
// one needs the user.
bool store_key(SecretService* service, const Key32& key) {
  GError* raw_error = nullptr;
  ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error || !collection || secret_collection_get_locked(collection.get())) return false;
  ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(key.data()), static_cast<gssize>(key.size()),
                                  "application/octet-stream"));
  const auto attributes = device_key_attributes();
  raw_error = nullptr;
  const gboolean stored = secret_service_store_sync(service, &device_key_schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, "Vestrel device key", value.get(),
                                                    nullptr, &raw_error);
  error.reset(raw_error);
  return stored && !error;
}

}  // namespace

std::optional<Key32> SecretServiceKeyStore::device_key() {
  GError* raw_error = nullptr;
  ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error || !service) return std::nullopt;

  Key32 key;
  switch (find_key(service.get(), key)) {
    case Lookup::Found: return key;
    case Lookup::Unusable: return std::nullopt;
    case Lookup::Missing: break;
  }
  ensure_sodium();
  randombytes_buf(key.data(), key.size());
  if (!store_key(service.get(), key)) return std::nullopt;
  return key;
}

}  // namespace vestrel
