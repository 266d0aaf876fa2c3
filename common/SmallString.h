/*
 * The base class holds the buffer pointer, length and capacity, so code can work on a SmallString&
 * without knowing the inline size. SmallStackString supplies the storage: its constructor hands
 * its own array to attach_inline before any text is assigned. The std::string overloads forward as
 * a string_view.
 */
#pragma once

#include "common/Types.h"

#include <cstdarg>
#include <string>
#include <string_view>

// A growable string that keeps short texts in a buffer inside the object and moves to the heap only
// when it outgrows it, so that setting values, names and log lines cost no allocation.
class SmallString {
public:
    SmallString() = default;
    // A member-wise copy would take m_buffer along and leave two objects pointing at one buffer.
    // Assignment goes through assign() instead.
    SmallString(const SmallString&) = delete;
    SmallString& operator=(const SmallString& other) {
        assign(other);
        return *this;
    }
    ~SmallString();

    // m_buffer starts out null, so a plain SmallString has no text to point at until it gets a
    // buffer.
    const char* c_str() const { return m_buffer; }
    u32 length() const { return m_length; }
    bool empty() const { return m_length == 0; }
    u32 buffer_size() const { return m_buffer_size; }
    bool on_heap() const { return m_on_heap; }
    // There is no bounds check; i must lie inside the buffer.
    char operator[](u32 i) const { return m_buffer[i]; }

    void reserve(u32 n);
    void clear();

    void assign(const char* str);
    void assign(std::string_view str);
    void assign(const std::string& str) { assign(std::string_view(str)); }
    void assign(const SmallString& other);

    void append(char c);
    void append(const char* str);
    void append(std::string_view str);
    void append(const std::string& str) { append(std::string_view(str)); }
    void append(const SmallString& other) { append(other.view()); }

    void append_sprintf(const char* format, ...);
    void append_vsprintf(const char* format, va_list ap);
    void sprintf(const char* format, ...);
    void vsprintf(const char* format, va_list ap);

    std::string_view view() const;
    bool equals(const char* str) const;
    bool equals(std::string_view str) const;
    bool equals(const std::string& str) const { return equals(std::string_view(str)); }
    bool equals(const SmallString& other) const { return equals(other.view()); }
    u32 count(char c) const;

protected:
    void attach_inline(char* buffer, u32 size);

private:
    void make_room(u32 needed);

    char* m_buffer = nullptr;
    u32 m_length = 0;
    u32 m_buffer_size = 0;
    bool m_on_heap = false;
};

template <u32 L>
class SmallStackString : public SmallString {
public:
    // L counts characters and the extra byte is for the terminator, so SmallString64 has room for
    // 64 characters inline.
    SmallStackString() { attach_inline(m_inline, L + 1); }
    SmallStackString(const char* str) : SmallStackString() { assign(str); }
    SmallStackString(std::string_view str) : SmallStackString() { assign(str); }
    // Delegating first makes m_buffer point at this object's own m_inline, not at the one in
    // other. Declaring this constructor also suppresses the implicit move, so moving copies the
    // text.
    SmallStackString(const SmallStackString& other) : SmallStackString() { assign(other); }
    SmallStackString& operator=(const SmallStackString& other) {
        assign(other);
        return *this;
    }
    SmallStackString& operator=(std::string_view str) {
        assign(str);
        return *this;
    }

private:
    char m_inline[L + 1];
};

using SmallString64 = SmallStackString<64>;
using SmallString256 = SmallStackString<256>;
using SmallString512 = SmallStackString<512>;
