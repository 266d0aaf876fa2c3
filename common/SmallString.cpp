/*
 * Implements a growable text buffer that can start in storage supplied through attach_inline and
 * moves to the heap once that is too small. Text enters through append, which makes room first and
 * restores the terminating NUL afterwards; assign and sprintf clear and then append. m_buffer_size
 * counts the terminator, m_length does not.
 */
#include "common/SmallString.h"

#include "common/Assertions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SmallString::~SmallString() {
    // Inline storage belongs to whoever attached it; only a buffer that reserve allocated is
    // freed.
    if (m_on_heap) std::free(m_buffer);
}

void SmallString::attach_inline(char* buffer, u32 size) {
    m_buffer = buffer;
    m_buffer_size = size;
    m_buffer[0] = '\0';
}

void SmallString::reserve(u32 n) {
    if (m_buffer_size >= n + 1) return;
    const size_t bytes = static_cast<size_t>(n) + 1;
    char* storage;
    if (m_on_heap) {
        storage = static_cast<char*>(std::realloc(m_buffer, bytes));
    } else {
        // The inline buffer cannot be given to realloc, so the first growth copies the text with
        // its NUL.
        storage = static_cast<char*>(std::malloc(bytes));
        if (storage) {
            if (m_buffer)
                std::memcpy(storage, m_buffer, m_length + 1);
            else
                storage[0] = '\0';
        }
    }
    if (!storage) {
        ReportAssertionFailure("common/SmallString", __LINE__, "reserve", "Memory allocation failed.");
        std::abort();
    }
    m_buffer = storage;
    m_on_heap = true;
    m_buffer_size = n;
}

void SmallString::make_room(u32 needed) {
    // Doubling keeps repeated appends cheap: a size of 16 becomes 32 when 20 bytes are needed, but
    // 100 when 100 are.
    if (m_buffer_size < needed) reserve(std::max(m_buffer_size * 2, needed));
}

void SmallString::clear() {
    m_length = 0;
    m_buffer[0] = '\0';
}

void SmallString::assign(const char* str) {
    clear();
    append(str);
}

void SmallString::assign(std::string_view str) {
    clear();
    append(str);
}

void SmallString::assign(const SmallString& other) {
    // Clearing first would erase the text to be copied.
    if (&other == this) return;
    clear();
    append(other.view());
}

void SmallString::append(char c) {
    // One byte for the character and one for the NUL.
    make_room(m_length + 2);
    m_buffer[m_length++] = c;
    m_buffer[m_length] = '\0';
}

void SmallString::append(const char* str) {
    append(std::string_view(str ? str : ""));
}

void SmallString::append(std::string_view str) {
    if (str.empty()) return;
    const u32 add = static_cast<u32>(str.size());
    make_room(m_length + add + 1);
    std::memcpy(m_buffer + m_length, str.data(), add);
    m_length += add;
    m_buffer[m_length] = '\0';
}

void SmallString::append_sprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    append_vsprintf(format, ap);
    va_end(ap);
}

void SmallString::append_vsprintf(const char* format, va_list ap) {
    // Formatting apart from m_buffer lets an argument of append_sprintf point at this string's own
    // text.
    char stack_buffer[1024];
    char* buffer = stack_buffer;
    size_t size = sizeof(stack_buffer);
    int written;
    for (;;) {
        // vsnprintf uses up the list it is given, so each try needs a fresh copy.
        va_list copy;
        va_copy(copy, ap);
        written = std::vsnprintf(buffer, size, format, copy);
        va_end(copy);
        // A result of 1500 characters does not fit in 1024 bytes and is formatted again with 2048.
        if (written >= 0 && static_cast<size_t>(written) < size - 1) break;
        size *= 2;
        if (buffer != stack_buffer) std::free(buffer);
        buffer = static_cast<char*>(std::malloc(size));
        if (!buffer) {
            ReportAssertionFailure("common/SmallString", __LINE__, "append_vsprintf",
                                   "Memory allocation failed.");
            std::abort();
        }
    }
    if (written > 0) append(std::string_view(buffer, static_cast<size_t>(written)));
    if (buffer != stack_buffer) std::free(buffer);
}

void SmallString::sprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vsprintf(format, ap);
    va_end(ap);
}

void SmallString::vsprintf(const char* format, va_list ap) {
    clear();
    append_vsprintf(format, ap);
}

std::string_view SmallString::view() const {
    if (m_length == 0) return std::string_view();
    return std::string_view(m_buffer, m_length);
}

bool SmallString::equals(const char* str) const {
    if (m_length == 0) return str[0] == '\0';
    return std::strcmp(m_buffer, str) == 0;
}

bool SmallString::equals(std::string_view str) const {
    // An empty view may have a null pointer, which memcmp must not receive even for length 0.
    return m_length == str.size() && (m_length == 0 || std::memcmp(m_buffer, str.data(), m_length) == 0);
}

u32 SmallString::count(char c) const {
    u32 n = 0;
    for (u32 i = 0; i < m_length; i++)
        n += (m_buffer[i] == c) ? 1 : 0;
    return n;
}
