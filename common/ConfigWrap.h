#pragma once

#include "common/SettingsWrapper.h"

// Each entry passes the member's current value as its default, so missing keys keep it. The key is
// the member's name; the section is the caller's CURRENT_SETTINGS_SECTION.
#define SettingsWrapEntry(var) wrap.Entry(CURRENT_SETTINGS_SECTION, #var, var, var)
#define SettingsWrapEntryEx(var, name) wrap.Entry(CURRENT_SETTINGS_SECTION, name, var, var)
#define SettingsWrapBitBool(var) var = wrap.BitBoolEntry(CURRENT_SETTINGS_SECTION, #var, var, var)
#define SettingsWrapBitBoolEx(var, name) var = wrap.BitBoolEntry(CURRENT_SETTINGS_SECTION, name, var, var)
#define SettingsWrapBitfield(var) wrap.BitInt(CURRENT_SETTINGS_SECTION, #var, var, var)
#define SettingsWrapBitfieldEx(var, name) wrap.BitInt(CURRENT_SETTINGS_SECTION, name, var, var)
#define SettingsWrapIntEnumEx(var, name, names)                                                              \
    wrap.EnumEntry(CURRENT_SETTINGS_SECTION, name, var, names, var)
