// CFPreferences over the suite's preferences file.
#include <optional>
#include <string>

#include "../CoreFoundation.h"
#include "../system/preferences_file.h"
#include "cf_object.h"

Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat) {
  // The suite keeps one preferences file, whatever domain the caller names.
  (void)applicationID;
  std::optional<bool> value;
  if (const std::string* name = tvx::CFStringText(key))
    value = tvx::ReadBooleanPreference(tvx::PreferencesFilePath(), *name);
  if (keyExistsAndHasValidFormat != nullptr) *keyExistsAndHasValidFormat = value.has_value();
  return value.value_or(false);
}
