/*
 * Implements the three directions of a settings visit on one SettingsInterface. Loading asks the
 * store for each key and falls back to the default the caller gave; saving writes the current
 * field; clearing deletes the key and ignores the field. Entry works on the field by reference,
 * while the bit entries return the new value for the caller to store. Enumerations are kept in the
 * store as names, and translated to and from indexes here.
 */
#include "common/SettingsWrapper.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

// Loading

void SettingsLoadWrapper::Entry(const char* section, const char* key, SmallString& value,
                                std::string_view default_value) {
    // A caller may pass the field itself as its default. It must then be left alone, since assign
    // clears the buffer first and would wipe the text it is about to copy.
    if (!m_si.GetStringValue(section, key, &value) && default_value.data() != value.c_str())
        value.assign(default_value);
}

void SettingsLoadWrapper::Entry(const char* section, const char* key, std::string& value,
                                const std::string& default_value) {
    if (!m_si.GetStringValue(section, key, &value) && &default_value != &value) value = default_value;
}

void SettingsLoadWrapper::Entry(const char* section, const char* key, float& value, float default_value) {
    // The default came by value, so it is still intact even when the caller passed the field as
    // its own default.
    if (!m_si.GetFloatValue(section, key, &value)) value = default_value;
}

void SettingsLoadWrapper::Entry(const char* section, const char* key, bool& value, bool default_value) {
    if (!m_si.GetBoolValue(section, key, &value)) value = default_value;
}

void SettingsLoadWrapper::Entry(const char* section, const char* key, u32& value, u32 default_value) {
    if (!m_si.GetUIntValue(section, key, &value)) value = default_value;
}

void SettingsLoadWrapper::Entry(const char* section, const char* key, s32& value, s32 default_value) {
    if (!m_si.GetIntValue(section, key, &value)) value = default_value;
}

bool SettingsLoadWrapper::BitBoolEntry(const char* section, const char* key, bool value, bool default_value) {
    bool result;
    // result has no initial value and is read only after the getter reports success, which is when
    // it was written.
    return m_si.GetBoolValue(section, key, &result) ? result : default_value;
}

s32 SettingsLoadWrapper::BitIntEntry(const char* section, const char* key, s32 value, s32 default_value) {
    s32 result;
    return m_si.GetIntValue(section, key, &result) ? result : default_value;
}

void SettingsLoadWrapper::NamedEnumEntry(const char* section, const char* key, s32& value,
                                         const char* const* names, s32 default_index) {
    s32 count = 0;
    while (names[count])
        count++;
    // Keeps the fallback usable as an index: with three names, a default of 5 becomes 2. The list
    // must hold a name, or the upper bound would be -1.
    default_index = std::clamp(default_index, 0, count - 1);

    std::string text;
    // A missing key takes the default's name, so the search below finds it and no warning is
    // logged.
    if (!m_si.GetStringValue(section, key, &text)) text = names[default_index];

    for (s32 i = 0; i < count; i++) {
        // Matching is exact, case included, and the first of equal names wins.
        if (text == names[i]) {
            value = i;
            return;
        }
    }
    value = default_index;
    LogWarning(
        "(LoadSettings) Warning: Unrecognized value '%s' on key '%s'\n\tUsing the default setting of '%s'.",
        text.c_str(), key, names[default_index]);
}

// Saving

void SettingsSaveWrapper::Entry(const char* section, const char* key, SmallString& value, std::string_view) {
    m_si.SetStringValue(section, key, value.c_str());
}

void SettingsSaveWrapper::Entry(const char* section, const char* key, std::string& value,
                                const std::string&) {
    m_si.SetStringValue(section, key, value.c_str());
}

void SettingsSaveWrapper::Entry(const char* section, const char* key, float& value, float) {
    m_si.SetFloatValue(section, key, value);
}

void SettingsSaveWrapper::Entry(const char* section, const char* key, bool& value, bool) {
    m_si.SetBoolValue(section, key, value);
}

void SettingsSaveWrapper::Entry(const char* section, const char* key, u32& value, u32) {
    m_si.SetUIntValue(section, key, value);
}

void SettingsSaveWrapper::Entry(const char* section, const char* key, s32& value, s32) {
    m_si.SetIntValue(section, key, value);
}

bool SettingsSaveWrapper::BitBoolEntry(const char* section, const char* key, bool value, bool) {
    m_si.SetBoolValue(section, key, value);
    // Returned unchanged so that the caller's assignment keeps the field.
    return value;
}

s32 SettingsSaveWrapper::BitIntEntry(const char* section, const char* key, s32 value, s32) {
    m_si.SetIntValue(section, key, value);
    return value;
}

void SettingsSaveWrapper::NamedEnumEntry(const char* section, const char* key, s32& value,
                                         const char* const* names, s32 default_index) {
    s32 count = 0;
    while (names[count])
        count++;
    // A field outside the list is saved under the default's name: with three names, 7 falls back
    // to default_index, which has to be a valid index itself.
    const s32 index = (value >= 0 && value < count) ? value : default_index;
    m_si.SetStringValue(section, key, names[index]);
}

// Clearing

void SettingsClearWrapper::Entry(const char* section, const char* key, SmallString&, std::string_view) {
    m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::Entry(const char* section, const char* key, std::string&, const std::string&) {
    m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::Entry(const char* section, const char* key, float&, float) {
    m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::Entry(const char* section, const char* key, bool&, bool) {
    m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::Entry(const char* section, const char* key, u32&, u32) {
    m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::Entry(const char* section, const char* key, s32&, s32) {
    m_si.DeleteValue(section, key);
}

bool SettingsClearWrapper::BitBoolEntry(const char* section, const char* key, bool, bool default_value) {
    m_si.DeleteValue(section, key);
    // The caller stores the returned value, so clearing resets a bit-field to its default, whereas
    // Entry leaves the field as it was.
    return default_value;
}

s32 SettingsClearWrapper::BitIntEntry(const char* section, const char* key, s32, s32 default_value) {
    m_si.DeleteValue(section, key);
    return default_value;
}

void SettingsClearWrapper::NamedEnumEntry(const char* section, const char* key, s32&, const char* const*,
                                          s32) {
    m_si.DeleteValue(section, key);
}
