#include "common/MemorySettingsInterface.h"

#include "common/StringUtil.h"

#include <algorithm>
#include <cstdio>

MemorySettingsInterface::MemorySettingsInterface() = default;
MemorySettingsInterface::~MemorySettingsInterface() = default;

bool MemorySettingsInterface::Save(Error* error) {
    Error::SetStringView(error, "Memory settings cannot be saved.");
    return false;
}

void MemorySettingsInterface::Clear() {
    m_sections.clear();
}

bool MemorySettingsInterface::IsEmpty() {
    return m_sections.empty();
}

const std::string* MemorySettingsInterface::FindFirstValue(const char* section, const char* key) const {
    const auto sit = m_sections.find(section);
    if (sit == m_sections.end()) return nullptr;
    const auto kit = sit->second.find(key);
    if (kit == sit->second.end() || kit->second.empty()) return nullptr;
    return &kit->second.front();
}

template <typename T, typename Parser>
static bool ParseInto(const std::string* text, T* value, Parser parse) {
    if (!text) return false;
    const auto parsed = parse(*text);
    if (!parsed.has_value()) return false;
    *value = *parsed;
    return true;
}

bool MemorySettingsInterface::GetIntValue(const char* section, const char* key, s32* value) const {
    return ParseInto(FindFirstValue(section, key), value, StringUtil::ParseInt32);
}

bool MemorySettingsInterface::GetUIntValue(const char* section, const char* key, u32* value) const {
    return ParseInto(FindFirstValue(section, key), value, StringUtil::ParseUInt32);
}

bool MemorySettingsInterface::GetFloatValue(const char* section, const char* key, float* value) const {
    return ParseInto(FindFirstValue(section, key), value, StringUtil::ParseFloat);
}

bool MemorySettingsInterface::GetDoubleValue(const char* section, const char* key, double* value) const {
    return ParseInto(FindFirstValue(section, key), value, StringUtil::ParseDouble);
}

bool MemorySettingsInterface::GetBoolValue(const char* section, const char* key, bool* value) const {
    return ParseInto(FindFirstValue(section, key), value, StringUtil::ParseBool);
}

bool MemorySettingsInterface::GetStringValue(const char* section, const char* key, SmallString* value) const {
    const std::string* text = FindFirstValue(section, key);
    if (!text) return false;
    value->assign(*text);
    return true;
}

bool MemorySettingsInterface::GetStringValue(const char* section, const char* key, std::string* value) const {
    const std::string* text = FindFirstValue(section, key);
    if (!text) return false;
    value->assign(*text);
    return true;
}

void MemorySettingsInterface::SetValue(const char* section, const char* key, std::string value) {
    std::vector<std::string>& values = m_sections[section][key];
    values.clear();
    values.push_back(std::move(value));
}

static std::string FixedText(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%f", value);
    return buffer;
}

void MemorySettingsInterface::SetIntValue(const char* section, const char* key, s32 value) {
    SetValue(section, key, std::to_string(value));
}

void MemorySettingsInterface::SetUIntValue(const char* section, const char* key, u32 value) {
    SetValue(section, key, std::to_string(value));
}

void MemorySettingsInterface::SetFloatValue(const char* section, const char* key, float value) {
    SetValue(section, key, FixedText(static_cast<double>(value)));
}

void MemorySettingsInterface::SetDoubleValue(const char* section, const char* key, double value) {
    SetValue(section, key, FixedText(value));
}

void MemorySettingsInterface::SetBoolValue(const char* section, const char* key, bool value) {
    SetValue(section, key, value ? "1" : "0");
}

void MemorySettingsInterface::SetStringValue(const char* section, const char* key, const char* value) {
    SetValue(section, key, value);
}

std::vector<std::string> MemorySettingsInterface::GetStringList(const char* section, const char* key) const {
    const auto sit = m_sections.find(section);
    if (sit == m_sections.end()) return {};
    const auto kit = sit->second.find(key);
    if (kit == sit->second.end()) return {};
    return kit->second;
}

void MemorySettingsInterface::SetStringList(const char* section, const char* key,
                                            const std::vector<std::string>& items) {
    Section& sec = m_sections[section];
    sec.erase(key);
    if (!items.empty()) sec[key] = items;
}

bool MemorySettingsInterface::RemoveFromStringList(const char* section, const char* key, const char* item) {
    Section& sec = m_sections[section];
    const auto kit = sec.find(key);
    if (kit == sec.end()) return false;
    std::vector<std::string>& values = kit->second;
    const auto end = std::remove(values.begin(), values.end(), std::string(item));
    const bool removed = end != values.end();
    values.erase(end, values.end());
    if (values.empty()) sec.erase(kit);
    return removed;
}

bool MemorySettingsInterface::AddToStringList(const char* section, const char* key, const char* item) {
    std::vector<std::string>& values = m_sections[section][key];
    if (std::find(values.begin(), values.end(), item) != values.end()) return false;
    values.emplace_back(item);
    return true;
}

std::vector<std::pair<std::string, std::string>>
MemorySettingsInterface::GetKeyValueList(const char* section) const {
    std::vector<std::pair<std::string, std::string>> result;
    const auto sit = m_sections.find(section);
    if (sit == m_sections.end()) return result;
    for (const auto& [key, values] : sit->second) {
        for (const std::string& value : values)
            result.emplace_back(key, value);
    }
    return result;
}

void MemorySettingsInterface::SetKeyValueList(const char* section,
                                              const std::vector<std::pair<std::string, std::string>>& items) {
    Section& sec = m_sections[section];
    sec.clear();
    for (const auto& [key, value] : items)
        sec[key].push_back(value);
}

bool MemorySettingsInterface::ContainsValue(const char* section, const char* key) const {
    const auto sit = m_sections.find(section);
    return sit != m_sections.end() && sit->second.count(key) != 0;
}

void MemorySettingsInterface::DeleteValue(const char* section, const char* key) {
    const auto sit = m_sections.find(section);
    if (sit != m_sections.end()) sit->second.erase(key);
}

void MemorySettingsInterface::ClearSection(const char* section) {
    m_sections.erase(section);
}

void MemorySettingsInterface::RemoveSection(const char* section) {
    m_sections.erase(section);
}

void MemorySettingsInterface::RemoveEmptySections() {
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (it->second.empty())
            it = m_sections.erase(it);
        else
            ++it;
    }
}
