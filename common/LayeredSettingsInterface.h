#pragma once

#include "common/SettingsInterface.h"

#include <array>

// Answers reads by asking up to five other stores in index order; owns none of them and refuses writes.
class LayeredSettingsInterface final : public SettingsInterface {
public:
    enum Layer : u32 {
        LAYER_CMDLINE = 0,
        LAYER_GAME = 1,
        LAYER_INPUT = 2,
        LAYER_SECRETS = 3,
        LAYER_BASE = 4,
        NUM_LAYERS = 5,
    };

    LayeredSettingsInterface();
    ~LayeredSettingsInterface() override;

    SettingsInterface* GetLayer(Layer layer) const { return m_layers[layer]; }
    void SetLayer(Layer layer, SettingsInterface* store) { m_layers[layer] = store; }

    bool Save(Error* error = nullptr) override;
    void Clear() override;
    bool IsEmpty() override;

    bool GetIntValue(const char* section, const char* key, s32* value) const override;
    bool GetUIntValue(const char* section, const char* key, u32* value) const override;
    bool GetFloatValue(const char* section, const char* key, float* value) const override;
    bool GetDoubleValue(const char* section, const char* key, double* value) const override;
    bool GetBoolValue(const char* section, const char* key, bool* value) const override;
    bool GetStringValue(const char* section, const char* key, SmallString* value) const override;
    bool GetStringValue(const char* section, const char* key, std::string* value) const override;

    void SetIntValue(const char* section, const char* key, s32 value) override;
    void SetUIntValue(const char* section, const char* key, u32 value) override;
    void SetFloatValue(const char* section, const char* key, float value) override;
    void SetDoubleValue(const char* section, const char* key, double value) override;
    void SetBoolValue(const char* section, const char* key, bool value) override;
    void SetStringValue(const char* section, const char* key, const char* value) override;

    std::vector<std::string> GetStringList(const char* section, const char* key) const override;
    void SetStringList(const char* section, const char* key, const std::vector<std::string>& items) override;
    bool RemoveFromStringList(const char* section, const char* key, const char* item) override;
    bool AddToStringList(const char* section, const char* key, const char* item) override;

    std::vector<std::pair<std::string, std::string>> GetKeyValueList(const char* section) const override;
    void SetKeyValueList(const char* section,
                         const std::vector<std::pair<std::string, std::string>>& items) override;

    bool ContainsValue(const char* section, const char* key) const override;
    void DeleteValue(const char* section, const char* key) override;
    void ClearSection(const char* section) override;
    void RemoveSection(const char* section) override;
    void RemoveEmptySections() override;

private:
    std::array<SettingsInterface*, NUM_LAYERS> m_layers{};
};
