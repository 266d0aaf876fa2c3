#pragma once

#include "common/Types.h"

#include <string>
#include <string_view>

// The one error report of the library: a kind and a complete UTF-8 text. Operations that can fail
// take an optional Error* last; a null pointer means the caller wants no details.
class Error {
public:
    enum class Type : s32 {
        None = 0,
        Errno = 1,
        String = 3,
        Win32 = 4,
        HResult = 5,
    };

    Error() = default;

    Type GetType() const { return m_type; }
    bool IsValid() const { return m_type != Type::None; }
    const std::string& GetDescription() const { return m_description; }

    void AssignErrno(std::string_view prefix, s32 err);
    void AssignString(std::string str);
    void AssignStringView(std::string_view str);
    void AssignWin32(std::string_view prefix, u32 code);
    void AssignHResult(std::string_view prefix, s32 code);

    static void SetErrno(Error* error, s32 err);
    static void SetErrnoPrefixed(Error* error, std::string_view prefix, s32 err);
    static void SetString(Error* error, std::string str);
    static void SetStringView(Error* error, std::string_view str);
    static void SetWin32(Error* error, u32 code);
    static void SetWin32Prefixed(Error* error, std::string_view prefix, u32 code);
    static void SetHResultPrefixed(Error* error, std::string_view prefix, s32 code);
    static void AddPrefix(Error* error, std::string_view prefix);

    static Error CreateErrno(s32 err);
    static Error CreateHResult(s32 code);

private:
    Type m_type = Type::None;
    std::string m_description;
};
