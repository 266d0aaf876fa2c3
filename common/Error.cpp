/*
 * Turns error codes from several sources into one readable description and remembers which kind it
 * was. The Assign methods build the text from the platform's lookup, with a placeholder when it
 * finds none. The static setters forward to them and accept a null target, so callers that want no
 * details can pass none.
 */
#include "common/Error.h"

#include "common/ErrorPlatform.h"

#include <fmt/format.h>

#include <cctype>

// The prefix is joined as it stands, so it must bring its own separator: "open: " and 2 give
// "open: errno 2: " and the system's text.
void Error::AssignErrno(std::string_view prefix, s32 err) {
    m_type = Type::Errno;
    std::string text;
    if (ErrorPlatform::LookupErrnoText(err, &text))
        m_description = fmt::format("{}errno {}: {}", prefix, err, text);
    else
        m_description = fmt::format("{}errno {}: <Could not get error message>", prefix, err);
}

void Error::AssignString(std::string str) {
    m_type = Type::String;
    m_description = std::move(str);
}

void Error::AssignStringView(std::string_view str) {
    m_type = Type::String;
    m_description.assign(str);
}

static std::string TrimTrailingSpace(std::string text) {
    // Removes the line break that system messages often end with. The cast is needed because
    // isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

void Error::AssignWin32(std::string_view prefix, u32 code) {
    m_type = Type::Win32;
    const std::string text = TrimTrailingSpace(ErrorPlatform::LookupSystemErrorText(code));
    // Tested after trimming, so a message of mere white space also gets the placeholder.
    if (text.empty())
        m_description = fmt::format("{}Win32 Error {}: <Could not resolve system error ID>", prefix, code);
    else
        m_description = fmt::format("{}Win32 Error {}: {}", prefix, code, text);
}

void Error::AssignHResult(std::string_view prefix, s32 code) {
    m_type = Type::HResult;
    // Unsigned, so that the hexadecimal form has no minus sign: -2147467259 prints as 80004005.
    const u32 ucode = static_cast<u32>(code);
    const std::string text = TrimTrailingSpace(ErrorPlatform::LookupHResultText(code));
    if (text.empty())
        m_description = fmt::format("{}HRESULT {:08X}: <Could not resolve system error ID>", prefix, ucode);
    else
        m_description = fmt::format("{}HRESULT {:08X}: {}", prefix, ucode, text);
}

void Error::SetErrno(Error* error, s32 err) {
    if (error) error->AssignErrno({}, err);
}

void Error::SetErrnoPrefixed(Error* error, std::string_view prefix, s32 err) {
    if (error) error->AssignErrno(prefix, err);
}

void Error::SetString(Error* error, std::string str) {
    if (error) error->AssignString(std::move(str));
}

void Error::SetStringView(Error* error, std::string_view str) {
    if (error) error->AssignStringView(str);
}

void Error::SetWin32(Error* error, u32 code) {
    if (error) error->AssignWin32({}, code);
}

void Error::SetWin32Prefixed(Error* error, std::string_view prefix, u32 code) {
    if (error) error->AssignWin32(prefix, code);
}

void Error::SetHResultPrefixed(Error* error, std::string_view prefix, s32 code) {
    if (error) error->AssignHResult(prefix, code);
}

// Adds context in front of the existing description and keeps the error's type. Repeated calls put
// the latest prefix first.
void Error::AddPrefix(Error* error, std::string_view prefix) {
    if (error) error->m_description.insert(0, prefix);
}

Error Error::CreateErrno(s32 err) {
    Error e;
    e.AssignErrno({}, err);
    return e;
}

Error Error::CreateHResult(s32 code) {
    Error e;
    e.AssignHResult({}, code);
    return e;
}
