/*
 * Appends to a byte vector when saving and reads it back through a cursor when loading. A failure
 * sticks: later loads return false and leave the cursor where it was.
 */
#include "core/ee/freeze/EeFreezeStream.h"

#include <cstring>

bool EeFreezeStream::FreezeMem(void* data, size_t size) {
    if (saving_) {
        const u8* p = static_cast<const u8*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        return !failed_;
    }
    // The cursor never passes the vector's end, so this subtraction cannot wrap, whereas pos_ +
    // size could.
    if (failed_ || size > bytes_.size() - pos_) {
        failed_ = true;
        std::memset(data, 0, size);
        return false;
    }
    std::memcpy(data, bytes_.data() + pos_, size);
    pos_ += size;
    return true;
}

bool EeFreezeStream::FreezeText(std::string& text) {
    u32 length = static_cast<u32>(text.size());
    if (!FreezeMem(&length, sizeof length)) return false;
    if (saving_) return FreezeMem(text.data(), text.size());
    // The length comes from the file: its bytes must be there before the text takes that size.
    if (length > bytes_.size() - pos_) {
        failed_ = true;
        text.clear();
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    // Cuts the text at its first zero byte; the cursor has still passed the full length.
    text.resize(std::strlen(text.c_str()));
    return true;
}

bool EeFreezeStream::FreezeTag(const char* tag) {
    std::string text = tag;
    if (!FreezeText(text)) return false;
    if (!saving_ && text != tag) failed_ = true;
    return !failed_;
}
