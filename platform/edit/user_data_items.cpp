/*
 * Keeps user data as a flat vector of (type, bytes) items, addressed by type plus a 1-based index
 * counted only among items of that type. Position does the lookup for finding and removing.
 * SetUserDataBytes and SetUserDataText append a new item when the index is the next free one. Text
 * items are parsed into language-keyed records, edited, and serialized back whole.
 */
#include "user_data_items.h"

#include <algorithm>

namespace tvx {

namespace {

std::ptrdiff_t Position(const UserData& ud, OSType type, long index) {
  // Indexes start at 1, so 0 or a negative index never matches.
  if (index < 1) return -1;
  long seen = 0;
  for (std::size_t i = 0; i < ud.items.size(); ++i)
    if (ud.items[i].type == type && ++seen == index) return std::ptrdiff_t(i);
  return -1;
}

struct TextRecord {
  std::uint16_t language = 0;
  std::vector<std::uint8_t> text;
};

// Each record is a 4-byte header (big-endian length, then language) followed by that many bytes.
// Empty data gives no records. A header or text running past the end returns false, possibly after
// appending earlier records.
bool ParseRecords(const std::vector<std::uint8_t>& bytes, std::vector<TextRecord>& out) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    std::size_t length = (std::size_t(bytes[at]) << 8) | bytes[at + 1];
    std::uint16_t language = std::uint16_t((bytes[at + 2] << 8) | bytes[at + 3]);
    at += 4;
    if (bytes.size() - at < length) return false;
    out.push_back({language, std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at),
                                                       bytes.begin() + std::ptrdiff_t(at + length))});
    at += length;
  }
  return true;
}

std::vector<std::uint8_t> SerializeRecords(const std::vector<TextRecord>& records) {
  std::vector<std::uint8_t> out;
  for (const TextRecord& r : records) {
    // The length is written in two big-endian bytes. SetUserDataText rejects text over 0xFFFF, so
    // it always fits.
    out.push_back(std::uint8_t(r.text.size() >> 8));
    out.push_back(std::uint8_t(r.text.size()));
    out.push_back(std::uint8_t(r.language >> 8));
    out.push_back(std::uint8_t(r.language));
    out.insert(out.end(), r.text.begin(), r.text.end());
  }
  return out;
}

}  // namespace

const UserDataItem* FindUserDataItem(const UserData& ud, OSType type, long index) {
  std::ptrdiff_t at = Position(ud, type, index);
  return at < 0 ? nullptr : &ud.items[std::size_t(at)];
}

UserDataItem* FindUserDataItem(UserData& ud, OSType type, long index) {
  std::ptrdiff_t at = Position(ud, type, index);
  return at < 0 ? nullptr : &ud.items[std::size_t(at)];
}

long CountUserDataItems(const UserData& ud, OSType type) {
  return long(std::count_if(ud.items.begin(), ud.items.end(),
                            [type](const UserDataItem& i) { return i.type == type; }));
}

OSType NextUserDataType(const UserData& ud, OSType type) {
  // Type 0 is the walk's start and its end, so items of type 0 are stepped over: a list that
  // holds one would otherwise end the walk there. The walk reads the list in place; a type is
  // new where no item before it has that type.
  const std::vector<UserDataItem>& items = ud.items;
  std::size_t from = 0;
  if (type != 0) {
    while (from < items.size() && items[from].type != type) ++from;
    // A type with no item ends the walk.
    if (from == items.size()) return 0;
    ++from;
  }
  for (std::size_t i = from; i < items.size(); ++i) {
    const OSType candidate = items[i].type;
    if (candidate == 0) continue;
    const auto before = items.begin() + std::ptrdiff_t(i);
    // A type counts only at its first occurrence. For example, with types A, B, A, C: after A
    // comes B, and after B the second A is skipped and C is returned.
    if (std::none_of(items.begin(), before,
                     [candidate](const UserDataItem& item) { return item.type == candidate; }))
      return candidate;
  }
  return 0;
}

OSErr SetUserDataBytes(UserData& ud, OSType type, long index, std::vector<std::uint8_t> bytes) {
  long count = CountUserDataItems(ud, type);
  // Index 0 always appends, even when items of the type exist. One past the count also appends:
  // with two items, index 3 adds a third.
  if (index == 0 || index == count + 1) {
    ud.items.push_back({type, std::move(bytes)});
    return noErr;
  }
  UserDataItem* item = FindUserDataItem(ud, type, index);
  if (item == nullptr) return userDataItemNotFound;
  item->data = std::move(bytes);
  return noErr;
}

OSErr SetUserDataText(UserData& ud, OSType type, long index, std::uint16_t language,
                      const std::vector<std::uint8_t>& text) {
  if (text.size() > 0xFFFF) return paramErr;
  // Indexes below 1 address the first item. With no item of the type, index 1 equals count + 1, so
  // a new item is made.
  if (index < 1) index = 1;
  UserDataItem* item = FindUserDataItem(ud, type, index);
  if (item == nullptr) {
    if (index != CountUserDataItems(ud, type) + 1) return userDataItemNotFound;
    ud.items.push_back({type, SerializeRecords({{language, text}})});
    return noErr;
  }
  std::vector<TextRecord> records;
  // A malformed existing item returns before anything is changed.
  if (!ParseRecords(item->data, records)) return paramErr;
  auto same = std::find_if(records.begin(), records.end(),
                           [language](const TextRecord& r) { return r.language == language; });
  // A record of the same language is replaced in place; otherwise the new record goes at the end,
  // and the order of the others is kept.
  if (same != records.end())
    same->text = text;
  else
    records.push_back({language, text});
  item->data = SerializeRecords(records);
  return noErr;
}

OSErr RemoveUserDataItem(UserData& ud, OSType type, long index) {
  std::ptrdiff_t at = Position(ud, type, index);
  if (at < 0) return userDataItemNotFound;
  // Later items of the same type shift down one index.
  ud.items.erase(ud.items.begin() + at);
  return noErr;
}

}  // namespace tvx
