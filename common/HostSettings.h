#pragma once

#include "common/LayeredSettingsInterface.h"
#include "common/SmallString.h"

#include <mutex>
#include <string>
#include <vector>

// The global layered store, the effective configuration of the whole core. Writes go to one chosen
// layer, normally the base layer; every function below takes the settings lock for its one store call.
namespace Host {

// Recursive: a settings page draws under the lock while its rows and the base-layer getters take it too.
using SettingsLock = std::unique_lock<std::recursive_mutex>;

LayeredSettingsInterface* GetSettingsInterface();
SettingsLock LockSettings();
SettingsLock LockSecretsSettings();

SettingsInterface* GetBaseSettingsLayer();
SettingsInterface* GetSecretsSettingsLayer();
SettingsInterface* GetInputSettingsLayer();
void SetGameSettingsLayer(SettingsInterface* store, SettingsLock& lock);
void SetInputSettingsLayer(SettingsInterface* store, SettingsLock& lock);

std::string GetBaseStringSettingValue(const char* section, const char* key, const char* default_value = "");
SmallString256 GetBaseSmallStringSettingValue(const char* section, const char* key,
                                              const char* default_value = "");
SmallString64 GetBaseTinyStringSettingValue(const char* section, const char* key,
                                            const char* default_value = "");
bool GetBaseBoolSettingValue(const char* section, const char* key, bool default_value = false);
s32 GetBaseIntSettingValue(const char* section, const char* key, s32 default_value = 0);
float GetBaseFloatSettingValue(const char* section, const char* key, float default_value = 0.0f);
std::vector<std::string> GetBaseStringListSetting(const char* section, const char* key);
void SetBaseBoolSettingValue(const char* section, const char* key, bool value);
void SetBaseStringSettingValue(const char* section, const char* key, const char* value);
bool ContainsBaseSettingValue(const char* section, const char* key);
void RemoveBaseSettingValue(const char* section, const char* key);

std::string GetStringSettingValue(const char* section, const char* key, const char* default_value = "");
SmallString256 GetSmallStringSettingValue(const char* section, const char* key,
                                          const char* default_value = "");
bool GetBoolSettingValue(const char* section, const char* key, bool default_value = false);
s32 GetIntSettingValue(const char* section, const char* key, s32 default_value = 0);
std::vector<std::string> GetStringListSetting(const char* section, const char* key);

} // namespace Host

// Installs the base layer once, before any of the base-layer functions above is called.
void SetBaseSettingsLayer(SettingsInterface* store);
