/*
 * Saves or loads through one set of calls, the direction being fixed at construction. The Do
 * overloads pass their values through DoBytes to an IStream, so the order of the calls and the
 * sizes of the types are the format itself, and a reader has to repeat the writer's sequence. The
 * caller supplies the stream and looks at HasError and at the result of DoMarker.
 */
#pragma once
// The marker-checked serialiser of the serial ports, pads and USB devices: one object for both directions,
// one latched error flag, over byte streams in memory.

#include "common/Types.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class StateWrapper {
public:
    enum class Mode : u32 { Read = 0, Write = 1 };

    // Read and Write return the bytes moved, and DoBytes takes fewer than it asked for as failure.
    // In both implementations below, a seek outside the data returns false and leaves the position
    // alone.
    class IStream {
    public:
        virtual ~IStream();
        virtual u32 Read(void* data, u32 count) = 0;
        virtual u32 Write(const void* data, u32 count) = 0;
        virtual u32 GetPosition() = 0;
        virtual bool SeekAbsolute(u32 position) = 0;
        virtual bool SeekRelative(s32 offset) = 0;
    };

    class VectorMemoryStream final : public IStream {
    public:
        VectorMemoryStream() = default;
        // Sets aside capacity alone; the buffer stays empty until the first write.
        explicit VectorMemoryStream(u32 reserve);
        u32 Read(void* data, u32 count) override;
        u32 Write(const void* data, u32 count) override;
        u32 GetPosition() override { return m_position; }
        bool SeekAbsolute(u32 position) override;
        bool SeekRelative(s32 offset) override;
        const std::vector<u8>& GetBuffer() const { return m_buffer; }
        std::vector<u8>& GetBuffer() { return m_buffer; }

    private:
        void ResizeBuffer(size_t needed);
        std::vector<u8> m_buffer;
        u32 m_position = 0;
    };

    class ReadOnlyMemoryStream final : public IStream {
    public:
        // Borrows the memory, which has to outlive the stream.
        ReadOnlyMemoryStream(const void* data, u32 size)
            : m_data(static_cast<const u8*>(data)), m_size(size) {}
        u32 Read(void* data, u32 count) override;
        // Taking zero bytes makes DoBytes latch an error when a writing wrapper is put over this
        // stream.
        u32 Write(const void*, u32) override { return 0; }
        u32 GetPosition() override { return m_position; }
        bool SeekAbsolute(u32 position) override;
        bool SeekRelative(s32 offset) override;

    private:
        const u8* m_data;
        u32 m_size;
        u32 m_position = 0;
    };

    StateWrapper(IStream* stream, Mode mode, u32 version)
        : m_stream(stream), m_mode(mode), m_version(version) {}

    bool HasError() const { return m_error; }
    // A reader that finds a value it cannot use marks the stream as damaged.
    void SetError() { m_error = true; }
    bool IsReading() const { return m_mode == Mode::Read; }
    bool IsWriting() const { return m_mode == Mode::Write; }
    Mode GetMode() const { return m_mode; }
    u32 GetVersion() const { return m_version; }
    IStream* GetStream() const { return m_stream; }

    void DoBytes(void* data, size_t length);
    void Do(bool* value) { DoBool(value); }
    void Do(std::string* value) { DoString(value); }
    template <typename T>
    requires(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool> &&
             !std::is_pointer_v<T>) void Do(T* value) {
        // Copies the object's memory as it lies, padding and host byte order included, so a change
        // to the layout of T changes the format.
        DoBytes(value, sizeof(T));
    }
    void DoBool(bool* value);
    void DoString(std::string* value);
    bool DoMarker(const char* name);

private:
    IStream* m_stream;
    Mode m_mode;
    u32 m_version;
    // Nothing in the class clears it, so one check after a run of calls covers them all.
    bool m_error = false;
};
