/*
 * Lets one routine describe a settings section once and run it for loading, saving or clearing.
 * The routine passes section, key, field and default for each setting; the derived class behind
 * the virtual call decides which way the value moves. Fields that match an Entry overload go by
 * reference, bit-fields go in by value and come back as the result, and enumerations travel as an
 * index into a list of names. The templates in the base convert other types to these forms and
 * back.
 */
#pragma once

#include "common/SettingsInterface.h"

#include <string_view>

// The visitor that a configuration section's LoadSave receives: the same routine loads a record from a
// store, saves it into one, or deletes its keys, depending on the wrapper passed.
class SettingsWrapper {
public:
    // Keeps a reference, so the store has to outlive the wrapper.
    explicit SettingsWrapper(SettingsInterface& si) : m_si(si) {}
    virtual ~SettingsWrapper() = default;

    // Lets a section run extra steps for one direction only.
    virtual bool IsLoading() const = 0;
    virtual bool IsSaving() const = 0;

    virtual void Entry(const char* section, const char* key, SmallString& value,
                       std::string_view default_value) = 0;
    virtual void Entry(const char* section, const char* key, std::string& value,
                       const std::string& default_value) = 0;
    // A non-const reference binds only to the exact type, so a u8 or an enumeration cannot go here
    // and uses BitInt or EnumEntry instead.
    virtual void Entry(const char* section, const char* key, float& value, float default_value) = 0;
    virtual void Entry(const char* section, const char* key, bool& value, bool default_value) = 0;
    virtual void Entry(const char* section, const char* key, u32& value, u32 default_value) = 0;
    virtual void Entry(const char* section, const char* key, s32& value, s32 default_value) = 0;
    // A bit-field cannot bind to a non-const reference, so the caller passes its value and has to
    // assign the result back, whichever wrapper is in use.
    virtual bool BitBoolEntry(const char* section, const char* key, bool value, bool default_value) = 0;
    virtual s32 BitIntEntry(const char* section, const char* key, s32 value, s32 default_value) = 0;
    // The names end with a null entry and there is at least one.
    virtual void NamedEnumEntry(const char* section, const char* key, s32& value, const char* const* names,
                                s32 default_index) = 0;

    // Unsigned and signed fields of other widths go through the 32-bit bit-field entry.
    template <typename T>
    void BitInt(const char* section, const char* key, T& value, T default_value) {
        // The casts undo each other: a u32 of 4294967295 travels as -1 and becomes 4294967295
        // again. A loaded number is cut to the width of T, so 300 arrives in a u8 as 44.
        value = static_cast<T>(
            BitIntEntry(section, key, static_cast<s32>(value), static_cast<s32>(default_value)));
    }

    template <typename T>
    void EnumEntry(const char* section, const char* key, T& value, const char* const* names,
                   T default_value) {
        // An s32 reference cannot bind to an enumeration, so a copy is passed and written back. A
        // wrapper that does not touch the copy leaves the value as it was.
        s32 v = static_cast<s32>(value);
        NamedEnumEntry(section, key, v, names, static_cast<s32>(default_value));
        value = static_cast<T>(v);
    }

protected:
    SettingsInterface& m_si;
};

// Fills the record from the store, with the given default for a key that is missing or does not
// convert.
class SettingsLoadWrapper final : public SettingsWrapper {
public:
    using SettingsWrapper::SettingsWrapper;

    bool IsLoading() const override { return true; }
    bool IsSaving() const override { return false; }

    void Entry(const char* section, const char* key, SmallString& value,
               std::string_view default_value) override;
    void Entry(const char* section, const char* key, std::string& value,
               const std::string& default_value) override;
    void Entry(const char* section, const char* key, float& value, float default_value) override;
    void Entry(const char* section, const char* key, bool& value, bool default_value) override;
    void Entry(const char* section, const char* key, u32& value, u32 default_value) override;
    void Entry(const char* section, const char* key, s32& value, s32 default_value) override;
    bool BitBoolEntry(const char* section, const char* key, bool value, bool default_value) override;
    s32 BitIntEntry(const char* section, const char* key, s32 value, s32 default_value) override;
    void NamedEnumEntry(const char* section, const char* key, s32& value, const char* const* names,
                        s32 default_index) override;
};

// Writes each visited field, including one that equals its default, and leaves the record
// unchanged.
class SettingsSaveWrapper final : public SettingsWrapper {
public:
    using SettingsWrapper::SettingsWrapper;

    bool IsLoading() const override { return false; }
    bool IsSaving() const override { return true; }

    void Entry(const char* section, const char* key, SmallString& value,
               std::string_view default_value) override;
    void Entry(const char* section, const char* key, std::string& value,
               const std::string& default_value) override;
    void Entry(const char* section, const char* key, float& value, float default_value) override;
    void Entry(const char* section, const char* key, bool& value, bool default_value) override;
    void Entry(const char* section, const char* key, u32& value, u32 default_value) override;
    void Entry(const char* section, const char* key, s32& value, s32 default_value) override;
    bool BitBoolEntry(const char* section, const char* key, bool value, bool default_value) override;
    s32 BitIntEntry(const char* section, const char* key, s32 value, s32 default_value) override;
    // Stores the name rather than the number, so an enumeration can be renumbered together with
    // its name list without changing what saved settings mean.
    void NamedEnumEntry(const char* section, const char* key, s32& value, const char* const* names,
                        s32 default_index) override;
};

// Deletes every key it is shown; counts as saving so that the saving steps of the sections run too.
class SettingsClearWrapper final : public SettingsWrapper {
public:
    using SettingsWrapper::SettingsWrapper;

    bool IsLoading() const override { return false; }
    bool IsSaving() const override { return true; }

    void Entry(const char* section, const char* key, SmallString& value,
               std::string_view default_value) override;
    void Entry(const char* section, const char* key, std::string& value,
               const std::string& default_value) override;
    void Entry(const char* section, const char* key, float& value, float default_value) override;
    void Entry(const char* section, const char* key, bool& value, bool default_value) override;
    void Entry(const char* section, const char* key, u32& value, u32 default_value) override;
    void Entry(const char* section, const char* key, s32& value, s32 default_value) override;
    // Returns the default, which the caller's assignment then puts in the field.
    bool BitBoolEntry(const char* section, const char* key, bool value, bool default_value) override;
    s32 BitIntEntry(const char* section, const char* key, s32 value, s32 default_value) override;
    void NamedEnumEntry(const char* section, const char* key, s32& value, const char* const* names,
                        s32 default_index) override;
};
