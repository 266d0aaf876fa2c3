#include "common/LayeredSettingsInterface.h"

#include "common/Assertions.h"

#include <unordered_set>

namespace {

void RefuseCall(const char* function) {
    const std::string message =
        std::string("Attempt to call ") + function + "() on layered settings interface";
    ReportAssertionFailure("LayeredSettingsInterface", __LINE__, function, message.c_str());
}

} // namespace

LayeredSettingsInterface::LayeredSettingsInterface() = default;
LayeredSettingsInterface::~LayeredSettingsInterface() = default;

bool LayeredSettingsInterface::Save(Error* error) {
    ReportAssertionFailure("LayeredSettingsInterface", __LINE__, "Save",
                           "Attempting to save layered settings interface");
    return false;
}

void LayeredSettingsInterface::Clear() {
    ReportAssertionFailure("LayeredSettingsInterface", __LINE__, "Clear",
                           "Attempting to clear layered settings interface");
}

bool LayeredSettingsInterface::IsEmpty() {
    return false;
}

#define QOR_LAYERED_GETTER(name, type)                                                                       \
    bool LayeredSettingsInterface::name(const char* section, const char* key, type* value) const {           \
        for (SettingsInterface * layer : m_layers) {                                                         \
            if (layer && layer->name(section, key, value)) return true;                                      \
        }                                                                                                    \
        return false;                                                                                        \
    }

QOR_LAYERED_GETTER(GetIntValue, s32)
QOR_LAYERED_GETTER(GetUIntValue, u32)
QOR_LAYERED_GETTER(GetFloatValue, float)
QOR_LAYERED_GETTER(GetDoubleValue, double)
QOR_LAYERED_GETTER(GetBoolValue, bool)
QOR_LAYERED_GETTER(GetStringValue, SmallString)
QOR_LAYERED_GETTER(GetStringValue, std::string)

#undef QOR_LAYERED_GETTER

void LayeredSettingsInterface::SetIntValue(const char*, const char*, s32) {
    RefuseCall("SetIntValue");
}
void LayeredSettingsInterface::SetUIntValue(const char*, const char*, u32) {
    RefuseCall("SetUIntValue");
}
void LayeredSettingsInterface::SetFloatValue(const char*, const char*, float) {
    RefuseCall("SetFloatValue");
}
void LayeredSettingsInterface::SetDoubleValue(const char*, const char*, double) {
    RefuseCall("SetDoubleValue");
}
void LayeredSettingsInterface::SetBoolValue(const char*, const char*, bool) {
    RefuseCall("SetBoolValue");
}
void LayeredSettingsInterface::SetStringValue(const char*, const char*, const char*) {
    RefuseCall("SetStringValue");
}

std::vector<std::string> LayeredSettingsInterface::GetStringList(const char* section, const char* key) const {
    for (SettingsInterface* layer : m_layers) {
        if (!layer) continue;
        std::vector<std::string> list = layer->GetStringList(section, key);
        if (!list.empty()) return list;
    }
    return {};
}

void LayeredSettingsInterface::SetStringList(const char*, const char*, const std::vector<std::string>&) {
    RefuseCall("SetStringList");
}
bool LayeredSettingsInterface::RemoveFromStringList(const char*, const char*, const char*) {
    RefuseCall("RemoveFromStringList");
    return false;
}
bool LayeredSettingsInterface::AddToStringList(const char*, const char*, const char*) {
    RefuseCall("AddToStringList");
    return true;
}

std::vector<std::pair<std::string, std::string>>
LayeredSettingsInterface::GetKeyValueList(const char* section) const {
    std::vector<std::pair<std::string, std::string>> result;
    std::unordered_set<std::string> seen;
    for (SettingsInterface* layer : m_layers) {
        if (!layer) continue;
        std::vector<std::string> added;
        for (auto& [key, value] : layer->GetKeyValueList(section)) {
            if (seen.count(key)) continue;
            added.push_back(key);
            result.emplace_back(std::move(key), std::move(value));
        }
        // Keys count as seen only after their layer: repeated keys within one layer all pass.
        seen.insert(added.begin(), added.end());
    }
    return result;
}

void LayeredSettingsInterface::SetKeyValueList(const char*,
                                               const std::vector<std::pair<std::string, std::string>>&) {
    RefuseCall("SetKeyValueList");
}

bool LayeredSettingsInterface::ContainsValue(const char* section, const char* key) const {
    for (SettingsInterface* layer : m_layers) {
        if (layer && layer->ContainsValue(section, key)) return true;
    }
    return false;
}

void LayeredSettingsInterface::DeleteValue(const char*, const char*) {
    RefuseCall("DeleteValue");
}
void LayeredSettingsInterface::ClearSection(const char*) {
    RefuseCall("ClearSection");
}
void LayeredSettingsInterface::RemoveSection(const char*) {
    RefuseCall("RemoveSection");
}
void LayeredSettingsInterface::RemoveEmptySections() {
    RefuseCall("RemoveEmptySections");
}
