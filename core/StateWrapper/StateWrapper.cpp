/*
 * Moves values between objects and a byte stream, with the same calls for saving and loading. The
 * typed calls end in DoBytes, which turns a short transfer into the latched m_error; from then on
 * writes do nothing and reads yield zeros. The two memory streams share their read and
 * relative-seek arithmetic and keep their position within the data, which that arithmetic relies
 * on.
 */
#include "core/StateWrapper/StateWrapper.h"

#include "common/Console.h"

#include <algorithm>

StateWrapper::IStream::~IStream() = default;

namespace {

// Needs position <= size, or the unsigned difference would wrap. With 3 bytes left, a request for
// 8 copies 3 and returns 3, which DoBytes takes as an error.
u32 read_from(const u8* data, u32 size, u32& position, void* out, u32 count) {
    const u32 n = std::min(count, size - position);
    if (n > 0) std::memcpy(out, data + position, n);
    position += n;
    return n;
}

bool seek_relative(u32& position, u32 end, s32 offset) {
    if (offset < 0) {
        // Widened before the negation because the lowest s32 has no positive s32 counterpart.
        const u32 back = static_cast<u32>(-static_cast<s64>(offset));
        if (position < back) return false;
        position -= back;
        return true;
    }
    if (static_cast<u64>(position) + static_cast<u32>(offset) > end) return false;
    position += static_cast<u32>(offset);
    return true;
}

} // namespace

StateWrapper::VectorMemoryStream::VectorMemoryStream(u32 reserve) {
    m_buffer.reserve(reserve);
}

u32 StateWrapper::VectorMemoryStream::Read(void* data, u32 count) {
    return read_from(m_buffer.data(), static_cast<u32>(m_buffer.size()), m_position, data, count);
}

// A write inside the existing data needs no growth and overwrites in place. At size 10000 with no
// spare capacity, a write ending at 10004 reserves 14096 bytes, so the small writes after it cause
// no new allocation.
void StateWrapper::VectorMemoryStream::ResizeBuffer(size_t needed) {
    if (m_buffer.size() >= needed) return;
    const size_t size = m_buffer.size();
    // Grow by at most 4 KiB past the current size before the exact resize.
    const size_t target = size + std::min<size_t>(size, 4096);
    if (m_buffer.capacity() < target) m_buffer.reserve(target);
    m_buffer.resize(needed);
}

u32 StateWrapper::VectorMemoryStream::Write(const void* data, u32 count) {
    if (count == 0) return 0;
    ResizeBuffer(static_cast<size_t>(m_position) + count);
    std::memcpy(m_buffer.data() + m_position, data, count);
    m_position += count;
    return count;
}

bool StateWrapper::VectorMemoryStream::SeekAbsolute(u32 position) {
    if (position > m_buffer.size()) return false;
    m_position = position;
    return true;
}

bool StateWrapper::VectorMemoryStream::SeekRelative(s32 offset) {
    return seek_relative(m_position, static_cast<u32>(m_buffer.size()), offset);
}

u32 StateWrapper::ReadOnlyMemoryStream::Read(void* data, u32 count) {
    return read_from(m_data, m_size, m_position, data, count);
}

bool StateWrapper::ReadOnlyMemoryStream::SeekAbsolute(u32 position) {
    if (position > m_size) return false;
    m_position = position;
    return true;
}

bool StateWrapper::ReadOnlyMemoryStream::SeekRelative(s32 offset) {
    return seek_relative(m_position, m_size, offset);
}

void StateWrapper::DoBytes(void* data, size_t length) {
    if (m_mode == Mode::Write) {
        if (m_error) return;
        if (length > 0xFFFFFFFFu || m_stream->Write(data, static_cast<u32>(length)) != length) m_error = true;
        return;
    }
    // A short read clears the whole destination, including the bytes that did arrive.
    if (!m_error && (length > 0xFFFFFFFFu || m_stream->Read(data, static_cast<u32>(length)) != length))
        m_error = true;
    // A damaged stream yields default state rather than garbage.
    if (m_error && length > 0) std::memset(data, 0, length);
}

void StateWrapper::DoBool(bool* value) {
    u8 byte = *value ? 1 : 0;
    DoBytes(&byte, 1);
    if (m_mode == Mode::Read) *value = byte != 0;
}

void StateWrapper::DoString(std::string* value) {
    u32 length = static_cast<u32>(value->size());
    DoBytes(&length, sizeof length);
    if (m_mode == Mode::Read) {
        // A length the stream cannot hold is damage, not an allocation request.
        if (!m_error && length > 0) {
            // Seeking forward by the length tests it against the end of the stream without
            // reading; the position is then put back for the DoBytes below.
            const u32 position = m_stream->GetPosition();
            if (length > 0x7FFFFFFFu || !m_stream->SeekRelative(static_cast<s32>(length)))
                m_error = true;
            else
                m_stream->SeekAbsolute(position);
        }
        value->assign(m_error ? 0 : length, '\0');
    }
    if (!value->empty()) DoBytes(value->data(), value->size());
    // If the text itself could not be read, DoBytes has left zeros, and this cut turns them into
    // an empty string.
    const size_t nul = value->find('\0');
    if (nul != std::string::npos) value->resize(nul);
}

// Writes the name, or reads one back and compares. A mismatch returns false without setting
// m_error, so the caller has to act on the result. The logged offset is the position after the
// text just read.
bool StateWrapper::DoMarker(const char* name) {
    std::string text(name);
    DoString(&text);
    if (m_error) return false;
    if (m_mode == Mode::Write || text == name) return true;
    LogError("Marker mismatch at offset %u: found '%s' expected '%s'", m_stream->GetPosition(), text.c_str(),
             name);
    return false;
}
