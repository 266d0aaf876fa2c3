/*
 * Declares the abstract settings store that SettingsWrapper and its derived classes work on. Typed
 * getters and setters cover single values, and further calls handle string lists, whole sections
 * and removal. A getter reports success apart from the value, which lets the caller supply its own
 * default.
 */
#pragma once

#include "common/Error.h"
#include "common/SmallString.h"
#include "common/Types.h"

#include <string>
#include <utility>
#include <vector>

// A store of text values addressed by section and key. The getters return true and write their output
// only when the key exists and its text converts; otherwise they leave the output alone.
class SettingsInterface {
public:
    virtual ~SettingsInterface();

    // The error object is optional, so an implementation has to accept null.
    virtual bool Save(Error* error = nullptr) = 0;
    virtual void Clear() = 0;
    virtual bool IsEmpty() = 0;

    virtual bool GetIntValue(const char* section, const char* key, s32* value) const = 0;
    virtual bool GetUIntValue(const char* section, const char* key, u32* value) const = 0;
    virtual bool GetFloatValue(const char* section, const char* key, float* value) const = 0;
    virtual bool GetDoubleValue(const char* section, const char* key, double* value) const = 0;
    virtual bool GetBoolValue(const char* section, const char* key, bool* value) const = 0;
    // Two overloads let the text land in either string type without a conversion.
    virtual bool GetStringValue(const char* section, const char* key, SmallString* value) const = 0;
    virtual bool GetStringValue(const char* section, const char* key, std::string* value) const = 0;

    virtual void SetIntValue(const char* section, const char* key, s32 value) = 0;
    virtual void SetUIntValue(const char* section, const char* key, u32 value) = 0;
    virtual void SetFloatValue(const char* section, const char* key, float value) = 0;
    virtual void SetDoubleValue(const char* section, const char* key, double value) = 0;
    virtual void SetBoolValue(const char* section, const char* key, bool value) = 0;
    // The text is passed without a length, so it ends at its first NUL.
    virtual void SetStringValue(const char* section, const char* key, const char* value) = 0;

    // Nothing in the returned vector tells a missing key from an empty list.
    virtual std::vector<std::string> GetStringList(const char* section, const char* key) const = 0;
    virtual void SetStringList(const char* section, const char* key,
                               const std::vector<std::string>& items) = 0;
    virtual bool RemoveFromStringList(const char* section, const char* key, const char* item) = 0;
    virtual bool AddToStringList(const char* section, const char* key, const char* item) = 0;

    // A vector of pairs can keep an order and repeat a key, which a std::map could not do.
    virtual std::vector<std::pair<std::string, std::string>> GetKeyValueList(const char* section) const = 0;
    virtual void SetKeyValueList(const char* section,
                                 const std::vector<std::pair<std::string, std::string>>& items) = 0;

    virtual bool ContainsValue(const char* section, const char* key) const = 0;
    // SettingsClearWrapper calls this without asking first whether the key exists, so a missing
    // key has to be acceptable.
    virtual void DeleteValue(const char* section, const char* key) = 0;
    virtual void ClearSection(const char* section) = 0;
    virtual void RemoveSection(const char* section) = 0;
    virtual void RemoveEmptySections() = 0;
};
