/*
 * Typed writers and readers over libdbus message iterators. Every reader consumes exactly one
 * value whether or not it matches, so a caller reading arguments in order stays aligned with their
 * positions. Writers pass libdbus the address of a local that holds the value or the string
 * pointer, as dbus_message_iter_append_basic requires. append_variant and append_dict_entry open
 * and close their containers in pairs.
 */
#pragma once
// Writing and reading D-Bus values through libdbus's message iterators, for the few types the
// tray speaks. Readers give nothing when the next value has another type, and step past it.
#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestrel::dbus_values {

// `type` lets the same writer emit another string-like type, such as an object path.
inline void append_string(DBusMessageIter* iter, const std::string& value, int type = DBUS_TYPE_STRING) {
  const char* text = value.c_str();
  dbus_message_iter_append_basic(iter, type, &text);
}

inline void append_int32(DBusMessageIter* iter, std::int32_t value) {
  dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
}

inline void append_uint32(DBusMessageIter* iter, std::uint32_t value) {
  dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &value);
}

inline void append_bool(DBusMessageIter* iter, bool value) {
  // dbus_bool_t is an integer type, not a C++ bool, so the value is converted before its address
  // is taken.
  const dbus_bool_t flag = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &flag);
}

// A variant holding one value of `signature`, written by `write`.
template <class Write>
void append_variant(DBusMessageIter* iter, const char* signature, Write&& write) {
  DBusMessageIter variant;
  dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant);
  write(&variant);
  dbus_message_iter_close_container(iter, &variant);
}

// One "name": variant entry of an a{sv} dictionary.
template <class Write>
void append_dict_entry(DBusMessageIter* dict, const std::string& name, const char* signature, Write&& write) {
  DBusMessageIter entry;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  append_string(&entry, name);
  append_variant(&entry, signature, write);
  dbus_message_iter_close_container(dict, &entry);
}

inline std::optional<std::int32_t> read_int32(DBusMessageIter* iter) {
  std::optional<std::int32_t> value;
  if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_INT32) {
    dbus_int32_t read = 0;
    dbus_message_iter_get_basic(iter, &read);
    value = read;
  }
  dbus_message_iter_next(iter);
  return value;
}

inline std::optional<std::string> read_string(DBusMessageIter* iter) {
  std::optional<std::string> value;
  const int type = dbus_message_iter_get_arg_type(iter);
  // Object paths read as strings too, so a caller asking for a string accepts either.
  if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH) {
    const char* read = nullptr;
    dbus_message_iter_get_basic(iter, &read);
    value = read;
  }
  dbus_message_iter_next(iter);
  return value;
}

inline std::optional<std::vector<std::int32_t>> read_int32_array(DBusMessageIter* iter) {
  std::optional<std::vector<std::int32_t>> values;
  if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_ARRAY &&
      dbus_message_iter_get_element_type(iter) == DBUS_TYPE_INT32) {
    values.emplace();
    DBusMessageIter items;
    dbus_message_iter_recurse(iter, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_INT32) values->push_back(*read_int32(&items));
  }
  // Steps the outer iterator past the whole array, or past the mismatched value.
  dbus_message_iter_next(iter);
  return values;
}

inline std::optional<std::vector<std::string>> read_string_array(DBusMessageIter* iter) {
  std::optional<std::vector<std::string>> values;
  if (dbus_message_iter_get_arg_type(iter) == DBUS_TYPE_ARRAY &&
      dbus_message_iter_get_element_type(iter) == DBUS_TYPE_STRING) {
    values.emplace();
    DBusMessageIter items;
    dbus_message_iter_recurse(iter, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) values->push_back(*read_string(&items));
  }
  dbus_message_iter_next(iter);
  return values;
}

}  // namespace vestrel::dbus_values
