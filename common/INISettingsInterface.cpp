#include "common/INISettingsInterface.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/StringUtil.h"

#define SI_NO_CONVERSION
// The packaged header keeps its template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <tuple>

class CSimpleIniDocument : public CSimpleIniA {
public:
    // UTF-8 data, several values per key, no multi-line values, a blank on each side of '='.
    CSimpleIniDocument() : CSimpleIniA(true, true, false) { SetSpaces(true); }
};

namespace {

// Serialises the file loads and saves of every INI store.
std::mutex s_ini_file_lock;

// Writes the document with CR LF line ends and notices a stream that fails.
class CrlfFileWriter final : public CSimpleIniA::OutputWriter {
public:
    explicit CrlfFileWriter(std::FILE* fp) : m_fp(fp) {}

    void Write(const char* text) override {
        if (std::strcmp(text, "\n") == 0) text = "\r\n";
        const size_t length = std::strlen(text);
        if (length > 0 && std::fwrite(text, length, 1, m_fp) != 1) m_failed = true;
    }

    bool Failed() const { return m_failed; }

private:
    std::FILE* m_fp;
    bool m_failed = false;
};

} // namespace

INISettingsInterface::INISettingsInterface(std::string path)
    : m_path(std::move(path)), m_document(std::make_unique<CSimpleIniDocument>()) {}

INISettingsInterface::~INISettingsInterface() {
    if (m_changed) Save(nullptr);
}

bool INISettingsInterface::Load() {
    if (m_path.empty()) return false;
    std::unique_lock lock(s_ini_file_lock);
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(m_path.c_str(), "rb");
    if (!fp) return false;
    return m_document->LoadFile(fp.get()) == SI_OK;
}

bool INISettingsInterface::Save(Error* error) {
    if (m_path.empty()) {
        Error::SetStringView(error, "Filename is not set.");
        return false;
    }
    std::unique_lock lock(s_ini_file_lock);
    std::string temp_path = m_path + ".XXXXXXX";
    std::FILE* fp = FileSystem::OpenTemporaryCFile(&temp_path, error);
    if (!fp) {
        LogWarning("Failed to save settings to '%s'.", m_path.c_str());
        return false;
    }

    CrlfFileWriter writer(fp);
    SI_Error result = m_document->Save(writer, false);
    // A stream that failed to take the data, or to flush it at close, is a failed save.
    if (writer.Failed() && result == SI_OK) result = SI_FILE;
    if (std::fclose(fp) != 0 && result == SI_OK) result = SI_FILE;
    if (result != SI_OK) {
        Error::SetString(error, fmt::format("INI SaveFile() failed: {}", static_cast<int>(result)));
        FileSystem::DeleteFilePath(temp_path.c_str());
        LogWarning("Failed to save settings to '%s'.", m_path.c_str());
        return false;
    }

    if (!FileSystem::RenamePath(temp_path.c_str(), m_path.c_str(), error)) {
        LogError("Failed to rename '%s' to '%s'", temp_path.c_str(), m_path.c_str());
        FileSystem::DeleteFilePath(temp_path.c_str());
        return false;
    }
    m_changed = false;
    return true;
}

void INISettingsInterface::Clear() {
    m_document->Reset();
}

bool INISettingsInterface::IsEmpty() {
    CSimpleIniA::TNamesDepend sections;
    m_document->GetAllSections(sections);
    for (const auto& section : sections) {
        if (m_document->GetSectionSize(section.pItem) > 0) return false;
    }
    return true;
}

const char* INISettingsInterface::FirstValue(const char* section, const char* key) const {
    return m_document->GetValue(section, key, nullptr);
}

template <typename T, typename Parser>
static bool ParseInto(const char* text, T* value, Parser parse) {
    if (!text) return false;
    const auto parsed = parse(text);
    if (!parsed.has_value()) return false;
    *value = *parsed;
    return true;
}

bool INISettingsInterface::GetIntValue(const char* section, const char* key, s32* value) const {
    return ParseInto(FirstValue(section, key), value, StringUtil::ParseInt32);
}

bool INISettingsInterface::GetUIntValue(const char* section, const char* key, u32* value) const {
    return ParseInto(FirstValue(section, key), value, StringUtil::ParseUInt32);
}

bool INISettingsInterface::GetFloatValue(const char* section, const char* key, float* value) const {
    return ParseInto(FirstValue(section, key), value, StringUtil::ParseFloat);
}

bool INISettingsInterface::GetDoubleValue(const char* section, const char* key, double* value) const {
    return ParseInto(FirstValue(section, key), value, StringUtil::ParseDouble);
}

bool INISettingsInterface::GetBoolValue(const char* section, const char* key, bool* value) const {
    return ParseInto(FirstValue(section, key), value, StringUtil::ParseBool);
}

bool INISettingsInterface::GetStringValue(const char* section, const char* key, SmallString* value) const {
    const char* text = FirstValue(section, key);
    if (!text) return false;
    value->assign(text);
    return true;
}

bool INISettingsInterface::GetStringValue(const char* section, const char* key, std::string* value) const {
    const char* text = FirstValue(section, key);
    if (!text) return false;
    value->assign(text);
    return true;
}

void INISettingsInterface::SetText(const char* section, const char* key, const std::string& text) {
    m_changed = true;
    m_document->SetValue(section, key, text.c_str(), nullptr, true);
}

void INISettingsInterface::SetIntValue(const char* section, const char* key, s32 value) {
    SetText(section, key, std::to_string(value));
}

void INISettingsInterface::SetUIntValue(const char* section, const char* key, u32 value) {
    SetText(section, key, std::to_string(value));
}

void INISettingsInterface::SetFloatValue(const char* section, const char* key, float value) {
    SetText(section, key, StringUtil::FloatToShortestString(value));
}

void INISettingsInterface::SetDoubleValue(const char* section, const char* key, double value) {
    SetText(section, key, StringUtil::DoubleToShortestString(value));
}

void INISettingsInterface::SetBoolValue(const char* section, const char* key, bool value) {
    m_changed = true;
    if (!section || !key) return;
    m_document->SetBoolValue(section, key, value, nullptr, true);
}

void INISettingsInterface::SetStringValue(const char* section, const char* key, const char* value) {
    m_changed = true;
    m_document->SetValue(section, key, value, nullptr, true);
}

std::vector<std::string> INISettingsInterface::GetStringList(const char* section, const char* key) const {
    std::vector<std::string> result;
    CSimpleIniA::TNamesDepend values;
    if (!m_document->GetAllValues(section, key, values)) return result;
    values.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& entry : values)
        result.emplace_back(entry.pItem);
    return result;
}

void INISettingsInterface::SetStringList(const char* section, const char* key,
                                         const std::vector<std::string>& items) {
    m_changed = true;
    m_document->Delete(section, key, false);
    for (const std::string& item : items)
        m_document->SetValue(section, key, item.c_str(), nullptr, false);
}

bool INISettingsInterface::RemoveFromStringList(const char* section, const char* key, const char* item) {
    m_changed = true;
    return m_document->DeleteValue(section, key, item, true);
}

bool INISettingsInterface::AddToStringList(const char* section, const char* key, const char* item) {
    CSimpleIniA::TNamesDepend values;
    if (m_document->GetAllValues(section, key, values)) {
        for (const auto& entry : values) {
            if (std::strcmp(entry.pItem, item) == 0) return false;
        }
    }
    m_changed = true;
    m_document->SetValue(section, key, item, nullptr, false);
    return true;
}

std::vector<std::pair<std::string, std::string>>
INISettingsInterface::GetKeyValueList(const char* section) const {
    std::vector<std::tuple<int, std::string, std::string>> entries;
    CSimpleIniA::TNamesDepend keys;
    m_document->GetAllKeys(section, keys);
    for (const auto& key : keys) {
        CSimpleIniA::TNamesDepend values;
        if (!m_document->GetAllValues(section, key.pItem, values) || values.empty()) {
            LogError("Got no values for a key returned from GetAllKeys!");
            continue;
        }
        for (const auto& value : values)
            entries.emplace_back(value.nOrder, key.pItem, value.pItem);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::vector<std::pair<std::string, std::string>> result;
    result.reserve(entries.size());
    for (auto& [order, key, value] : entries)
        result.emplace_back(std::move(key), std::move(value));
    return result;
}

void INISettingsInterface::SetKeyValueList(const char* section,
                                           const std::vector<std::pair<std::string, std::string>>& items) {
    m_changed = true;
    m_document->Delete(section, nullptr);
    for (const auto& [key, value] : items)
        m_document->SetValue(section, key.c_str(), value.c_str(), nullptr, false);
}

bool INISettingsInterface::ContainsValue(const char* section, const char* key) const {
    return FirstValue(section, key) != nullptr;
}

void INISettingsInterface::DeleteValue(const char* section, const char* key) {
    m_changed = true;
    m_document->Delete(section, key, false);
}

void INISettingsInterface::ClearSection(const char* section) {
    m_changed = true;
    m_document->Delete(section, nullptr);
    m_document->SetValue(section, nullptr, nullptr);
}

void INISettingsInterface::RemoveSection(const char* section) {
    if (!m_document->GetSection(section)) return;
    m_changed = true;
    m_document->Delete(section, nullptr);
}

void INISettingsInterface::RemoveEmptySections() {
    CSimpleIniA::TNamesDepend sections;
    m_document->GetAllSections(sections);
    for (const auto& section : sections) {
        if (m_document->GetSectionSize(section.pItem) <= 0) {
            m_changed = true;
            m_document->Delete(section.pItem, nullptr);
        }
    }
}
