/*
 * Reads and makes the device key kept in the desktop's Secret Service through libsecret. Each
 * public call opens its own connection with connect. find_key then searches for items of the
 * device-key schema that carry the single purpose attribute. create_key draws random bytes with
 * libsodium and hands them to store_key. The default collection's state decides both what an empty
 * search reports and whether storing may go ahead. Every GLib object and error is held by a
 * unique_ptr with the matching free or unref, so each return path releases it.
 */
#include "platform/secret_service_key_store.hpp"

#include <libsecret/secret.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "base/sodium_init.hpp"

namespace vestrel {
namespace {

// Deleters that pair each libsecret or GLib result with its own release call; ItemListFree also
// unrefs every item in the list.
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
  // Built once; the zero-filled rest of the attributes array ends the list after "purpose".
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
  // The table frees nothing, so string literals can be stored in it; lookups compare by content
  // through g_str_hash and g_str_equal.
  g_hash_table_insert(attributes.get(), const_cast<char*>("purpose"), const_cast<char*>("session-protection"));
  return attributes;
}

ObjectPtr<SecretService> connect() {
  GError* raw_error = nullptr;
  // OPEN_SESSION sets up the session needed to transfer secret values.
  ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return nullptr;
  return service;
}

// The default collection's state: where a new key would go.
KeyState default_collection_state(SecretService* service) {
  GError* raw_error = nullptr;
  ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return KeyState::Locked;  // the service answered, but not clearly: assume a key may be there
  if (!collection) return KeyState::Unavailable;  // no keyring set up: making one needs the user
  return secret_collection_get_locked(collection.get()) ? KeyState::Locked : KeyState::Missing;
}

// Searches without SECRET_SEARCH_UNLOCK, so a locked item is reported as locked instead of
// bringing up an unlock prompt.
KeyLookup find_in(SecretService* service) {
  GError* raw_error = nullptr;
  const auto attributes = device_key_attributes();
  // ALL returns every match rather than one, and LOAD_SECRETS fetches the values of the unlocked
  // ones in the same call.
  ItemListPtr items(secret_service_search_sync(service, &device_key_schema(), attributes.get(),
                                               static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                                              SECRET_SEARCH_LOAD_SECRETS),
                                               nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (error) return KeyLookup{KeyState::Locked, std::nullopt};
  // An empty list comes back as null: with no item, the default collection tells whether a key
  // could be hidden or may be made.
  if (!items) return KeyLookup{default_collection_state(service), std::nullopt};
  for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    if (secret_item_get_locked(item)) continue;
    ValuePtr value(secret_item_get_secret(item));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // A value of any other length is not taken for the key, and the next item is tried.
    if (bytes == nullptr || length != Key32::size()) continue;
    Key32 key;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes), key.size(), key.data());
    return KeyLookup{KeyState::Found, std::move(key)};
  }
  // Only locked (or unreadable) items: the key exists but cannot be had now.
  return KeyLookup{KeyState::Locked, std::nullopt};
}

// Stores only into a default collection that exists and is unlocked: creating or unlocking
// one needs the user.
bool store_key(SecretService* service, const Key32& key) {
  // Anything but Missing refuses, including Locked when the collection's lookup itself fails.
  if (default_collection_state(service) != KeyState::Missing) return false;
  ValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(key.data()), static_cast<gssize>(key.size()),
                                  "application/octet-stream"));
  const auto attributes = device_key_attributes();
  GError* raw_error = nullptr;
  const gboolean stored = secret_service_store_sync(service, &device_key_schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, "Vestrel device key", value.get(),
                                                    nullptr, &raw_error);
  ErrorPtr error(raw_error);
  // A true result with an error set still counts as a failure.
  return stored && !error;
}

}  // namespace

KeyLookup SecretServiceKeyStore::find_key() {
  const auto service = connect();
  if (!service) return KeyLookup{KeyState::Unavailable, std::nullopt};
  return find_in(service.get());
}

std::optional<Key32> SecretServiceKeyStore::create_key() {
  const auto service = connect();
  if (!service) return std::nullopt;
  // libsodium must be initialised before randombytes_buf.
  ensure_sodium();
  Key32 key;
  randombytes_buf(key.data(), key.size());
  // A key that could not be stored is dropped, so the caller never uses a key the keyring does not
  // hold.
  if (!store_key(service.get(), key)) return std::nullopt;
  return key;
}

}  // namespace vestrel
