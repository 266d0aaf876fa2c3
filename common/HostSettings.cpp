/*
 * Holds the one layered settings store of the process and the two mutexes that go with it. Base
 * getters and setters go straight to the base layer, while the getters without Base in their name
 * ask the layered store as a whole. Typed reads pass through GetValue or GetString, which lock,
 * ask the store and fall back to the caller's default. The base layer has to be installed before a
 * base function runs, because the layer pointer is used without a null check.
 */
#include "common/HostSettings.h"

#include "common/Assertions.h"

namespace {

// Guards the store calls made below. Each call locks for itself, so a caller that needs several
// reads or writes to belong together must hold LockSettings() around them.
std::recursive_mutex s_settings_mutex;
// Separate from the settings mutex: holding one of the two does not keep out a thread that holds
// the other.
std::recursive_mutex s_secrets_mutex;
LayeredSettingsInterface s_layered_settings;

SettingsInterface* Base() {
    return s_layered_settings.GetLayer(LayeredSettingsInterface::LAYER_BASE);
}

} // namespace

LayeredSettingsInterface* Host::GetSettingsInterface() {
    return &s_layered_settings;
}

Host::SettingsLock Host::LockSettings() {
    return SettingsLock(s_settings_mutex);
}

Host::SettingsLock Host::LockSecretsSettings() {
    return SettingsLock(s_secrets_mutex);
}

// Hands out the layer without locking, as do the two getters below; calls made through the pointer
// are not covered by the settings mutex unless the caller takes it.
SettingsInterface* Host::GetBaseSettingsLayer() {
    return Base();
}

SettingsInterface* Host::GetSecretsSettingsLayer() {
    return s_layered_settings.GetLayer(LayeredSettingsInterface::LAYER_SECRETS);
}

SettingsInterface* Host::GetInputSettingsLayer() {
    return s_layered_settings.GetLayer(LayeredSettingsInterface::LAYER_INPUT);
}

// Swaps the pointer without locking here. The lock parameter asks the caller to bring the lock
// from LockSettings(), which must stay held so that no reader meets the change halfway.
void Host::SetGameSettingsLayer(SettingsInterface* store, SettingsLock& lock) {
    s_layered_settings.SetLayer(LayeredSettingsInterface::LAYER_GAME, store);
}

void Host::SetInputSettingsLayer(SettingsInterface* store, SettingsLock& lock) {
    s_layered_settings.SetLayer(LayeredSettingsInterface::LAYER_INPUT, store);
}

// Takes no lock, so it belongs before the point where other threads start to read settings.
void SetBaseSettingsLayer(SettingsInterface* store) {
    if (Base())
        ReportAssertionFailure("common/HostSettings", __LINE__, "SetBaseSettingsLayer",
                               "Base layer has already been set");
    s_layered_settings.SetLayer(LayeredSettingsInterface::LAYER_BASE, store);
}

namespace {

// T follows from the type of the default value: false selects GetBoolValue, an s32 GetIntValue,
// and whatever else GetFloatValue, so a further type needs its own branch.
template <typename T>
T GetValue(SettingsInterface* si, const char* section, const char* key, T default_value) {
    std::unique_lock lock(s_settings_mutex);
    T value;
    bool found;
    if constexpr (std::is_same_v<T, bool>)
        found = si->GetBoolValue(section, key, &value);
    else if constexpr (std::is_same_v<T, s32>)
        found = si->GetIntValue(section, key, &value);
    else
        found = si->GetFloatValue(section, key, &value);
    // The value is uninitialised until the store fills it, so it may be read only when found is
    // true. With a default of 5 and a missing key the answer is 5.
    return found ? value : default_value;
}

// S is the string class to return, which must offer assign() and be accepted by GetStringValue.
// The default must not be null, because a missing key copies it.
template <typename S>
S GetString(SettingsInterface* si, const char* section, const char* key, const char* default_value) {
    std::unique_lock lock(s_settings_mutex);
    S value;
    if (!si->GetStringValue(section, key, &value)) value.assign(default_value);
    return value;
}

} // namespace

std::string Host::GetBaseStringSettingValue(const char* section, const char* key, const char* default_value) {
    return GetString<std::string>(Base(), section, key, default_value);
}

SmallString256 Host::GetBaseSmallStringSettingValue(const char* section, const char* key,
                                                    const char* default_value) {
    return GetString<SmallString256>(Base(), section, key, default_value);
}

SmallString64 Host::GetBaseTinyStringSettingValue(const char* section, const char* key,
                                                  const char* default_value) {
    return GetString<SmallString64>(Base(), section, key, default_value);
}

bool Host::GetBaseBoolSettingValue(const char* section, const char* key, bool default_value) {
    return GetValue(Base(), section, key, default_value);
}

s32 Host::GetBaseIntSettingValue(const char* section, const char* key, s32 default_value) {
    return GetValue(Base(), section, key, default_value);
}

float Host::GetBaseFloatSettingValue(const char* section, const char* key, float default_value) {
    return GetValue(Base(), section, key, default_value);
}

// Has no default: what the store returns for the key is passed on as it is. The list is returned
// by value, so it can be used after the lock is released.
std::vector<std::string> Host::GetBaseStringListSetting(const char* section, const char* key) {
    std::unique_lock lock(s_settings_mutex);
    return Base()->GetStringList(section, key);
}

// Writes to the base layer alone; the game and input layers keep what they hold for the same key.
void Host::SetBaseBoolSettingValue(const char* section, const char* key, bool value) {
    std::unique_lock lock(s_settings_mutex);
    Base()->SetBoolValue(section, key, value);
}

void Host::SetBaseStringSettingValue(const char* section, const char* key, const char* value) {
    std::unique_lock lock(s_settings_mutex);
    Base()->SetStringValue(section, key, value);
}

bool Host::ContainsBaseSettingValue(const char* section, const char* key) {
    std::unique_lock lock(s_settings_mutex);
    return Base()->ContainsValue(section, key);
}

// Deletes from the base layer only, after which the base getters answer their caller's default for
// this key.
void Host::RemoveBaseSettingValue(const char* section, const char* key) {
    std::unique_lock lock(s_settings_mutex);
    Base()->DeleteValue(section, key);
}

std::string Host::GetStringSettingValue(const char* section, const char* key, const char* default_value) {
    return GetString<std::string>(&s_layered_settings, section, key, default_value);
}

SmallString256 Host::GetSmallStringSettingValue(const char* section, const char* key,
                                                const char* default_value) {
    return GetString<SmallString256>(&s_layered_settings, section, key, default_value);
}

// The layered store is passed as a plain SettingsInterface, so the same helper serves both this
// and the base getters.
bool Host::GetBoolSettingValue(const char* section, const char* key, bool default_value) {
    return GetValue(&s_layered_settings, section, key, default_value);
}

s32 Host::GetIntSettingValue(const char* section, const char* key, s32 default_value) {
    return GetValue(&s_layered_settings, section, key, default_value);
}

std::vector<std::string> Host::GetStringListSetting(const char* section, const char* key) {
    std::unique_lock lock(s_settings_mutex);
    return s_layered_settings.GetStringList(section, key);
}
