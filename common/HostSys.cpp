/*
 * Manages one reserved address range into which shared memory views are mapped and from which they
 * are removed again. The free parts are kept as placeholders, a map from start offset to end
 * offset, end excluded. Map cuts the wanted range out of a placeholder, and Unmap gives it back
 * and joins it with its free neighbours, so two placeholders never touch. Nothing here locks, so
 * calls on one area must not overlap in time.
 */
#include "common/HostSys.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/HostSysPlatform.h"

std::unique_ptr<SharedMemoryMappingArea> SharedMemoryMappingArea::Create(size_t size) {
    u8* base = HostSysPlatform::ReserveRange(size);
    if (!base) return nullptr;
    return std::unique_ptr<SharedMemoryMappingArea>(new SharedMemoryMappingArea(base, size));
}

// Tries hints at growing distance on both sides of the anchor, in steps of 16 MiB. For an anchor
// of 0x12345678 and a size of 0x2000000, a is 0x12000000 and the first hints are 0x0F000000 and
// 0x13000000. Returns null when no hint works out.
std::unique_ptr<SharedMemoryMappingArea> SharedMemoryMappingArea::CreateNear(size_t size, const void* anchor,
                                                                          size_t reach) {
    constexpr uintptr_t kStep = 16u << 20;
    const uintptr_t a = reinterpret_cast<uintptr_t>(anchor) & ~(kStep - 1);
    // True if the whole range, not just its start, lies within reach of the anchor itself rather
    // than of the rounded address.
    const auto near = [&](uintptr_t p) {
        const intptr_t low = static_cast<intptr_t>(p - reinterpret_cast<uintptr_t>(anchor));
        const intptr_t high = low + static_cast<intptr_t>(size);
        return low > -static_cast<intptr_t>(reach) && high <= static_cast<intptr_t>(reach);
    };
    // Below the anchor first: above a program's data lies the room its heap grows into.
    for (uintptr_t k = 1; k * kStep < reach; k++) {
        for (const uintptr_t hint : {a - size - k * kStep, a + k * kStep}) {
            if (!near(hint)) continue;
            u8* base = HostSysPlatform::ReserveRangeAt(reinterpret_cast<void*>(hint), size);
            if (!base) continue;
            // Checked again because the reservation may have landed somewhere other than the hint;
            // one out of reach is released and the search goes on.
            if (near(reinterpret_cast<uintptr_t>(base)))
                return std::unique_ptr<SharedMemoryMappingArea>(new SharedMemoryMappingArea(base, size));
            std::string error;
            HostSysPlatform::ReleaseRange(base, size, &error);
        }
    }
    return nullptr;
}

SharedMemoryMappingArea::SharedMemoryMappingArea(u8* base, size_t size) : m_base(base), m_size(size) {
    m_placeholders.emplace(0, size);
}

SharedMemoryMappingArea::~SharedMemoryMappingArea() {
    if (m_num_mappings != 0) ReportAssertionFailure(__FILE__, __LINE__, __func__, "No mappings left");
    std::string error;
    if (!HostSysPlatform::ReleaseRange(m_base, m_size, &error))
        ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to release shared memory area");
}

// Steps back from the first placeholder that starts after the offset. With {0: 0x1000, 0x3000:
// 0x8000}, offset 0x2000 leads to the first entry, whose end lies before it, so the answer is
// none.
std::optional<std::pair<size_t, size_t>> SharedMemoryMappingArea::FindPlaceholder(size_t offset) const {
    auto it = m_placeholders.upper_bound(offset);
    if (it == m_placeholders.begin()) return std::nullopt;
    --it;
    if (offset >= it->second) return std::nullopt;
    return *it;
}

u8* SharedMemoryMappingArea::Map(SharedMemoryHandle handle, size_t file_offset, void* address, size_t size,
                                 PageProtection protection) {
    u8* at = static_cast<u8*>(address);
    const size_t offset = static_cast<size_t>(at - m_base);
    const auto placeholder = at >= m_base ? FindPlaceholder(offset) : std::nullopt;
    // The range must fit into a single placeholder, so one that overlaps an existing view is
    // refused.
    if (!placeholder || size == 0 || offset + size > placeholder->second) {
        LogError("(SharedMemoryMappingArea) %p+%zu is not inside one placeholder", address, size);
        return nullptr;
    }
    const auto [start, end] = *placeholder;
    if (offset == start) {
        m_placeholders.erase(start);
    } else {
        // Mapping 0x2000 bytes at 0x4000 of a free 0x10000 area shortens this entry to 0..0x4000,
        // and the step below adds 0x6000..0x10000. The left cut comes first so that the right one
        // can begin at the mapped address.
        m_placeholders[start] = offset;
        if (!HostSysPlatform::SplitPlaceholder(m_base + start, offset - start))
            ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to left split placeholder for map");
    }
    if (offset + size != end) {
        m_placeholders.emplace(offset + size, end);
        if (!HostSysPlatform::SplitPlaceholder(at, size))
            ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to right split placeholder for map");
    }

    std::string error;
    u8* view = HostSysPlatform::MapView(handle, file_offset, at, size, protection, &error);
    if (!view) {
        LogError("(SharedMemoryMappingArea) %s", error.c_str());
        // The range is still reserved: give it back to the placeholders instead of losing it.
        ReturnPlaceholder(offset, offset + size);
        return nullptr;
    }
    m_num_mappings++;
    return view;
}

void SharedMemoryMappingArea::ReturnPlaceholder(size_t offset, size_t end) {
    size_t start = offset;
    if (offset > 0) {
        // A placeholder that holds the byte just before the range must end exactly at the range,
        // since the range itself was not free.
        if (const auto left = FindPlaceholder(offset - 1)) {
            start = left->first;
            HostSysPlatform::CoalescePlaceholders(m_base + start, end - start);
        }
    }
    m_placeholders[start] = end;
    if (end < m_size) {
        if (auto right = m_placeholders.find(end); right != m_placeholders.end()) {
            HostSysPlatform::CoalescePlaceholders(m_base + start, right->second - start);
            m_placeholders[start] = right->second;
            m_placeholders.erase(right);
        }
    }
}

// Address and size must be those given to Map, because the placeholder entries are rebuilt from
// them. On failure the view still counts as mapped, and the destructor will report it.
bool SharedMemoryMappingArea::Unmap(void* address, size_t size, bool is_file_view) {
    u8* at = static_cast<u8*>(address);
    std::string error;
    if (!HostSysPlatform::UnmapView(at, size, is_file_view, &error)) {
        LogError("(SharedMemoryMappingArea) %s", error.c_str());
        return false;
    }
    const size_t offset = static_cast<size_t>(at - m_base);
    ReturnPlaceholder(offset, offset + size);
    m_num_mappings--;
    return true;
}
