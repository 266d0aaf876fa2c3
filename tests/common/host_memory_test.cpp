// The mapping area on real memory: views of one memfd at two places, placeholders split and merged; pages
// made present ahead of their first write.

#include "test_support.h"

#include "common/HostSys.h"
#include "tests/support/sanitizers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr size_t kGranule = 64 * 1024;
constexpr PageProtection kReadWrite{1, 1, 0};

using Range = std::pair<size_t, size_t>;

// The permissions /proc/self/maps shows for the page holding the address, such as "rw-p".
std::string PagePermissions(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        uintptr_t lo, hi;
        char perms[8];
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi) return perms;
    }
    return {};
}

class MappingArea : public ::testing::Test {
protected:
    void SetUp() override {
        m_area = SharedMemoryMappingArea::Create(8 * kGranule);
        ASSERT_TRUE(m_area);
        m_fd = memfd_create("qor-mapping-test", 0);
        ASSERT_GE(m_fd, 0);
        ASSERT_EQ(ftruncate(m_fd, 2 * kGranule), 0);
    }
    void TearDown() override {
        if (m_fd >= 0) close(m_fd);
    }
    u8* At(size_t granule) const { return m_area->BasePointer() + granule * kGranule; }

    std::unique_ptr<SharedMemoryMappingArea> m_area;
    int m_fd = -1;
};

TEST_F(MappingArea, TwoViewsOfOneMemory) {
    u8* a = m_area->Map(m_fd, 0, At(1), kGranule, kReadWrite);
    u8* b = m_area->Map(m_fd, 0, At(5), kGranule, kReadWrite);
    ASSERT_EQ(a, At(1));
    ASSERT_EQ(b, At(5));
    std::memcpy(a + 100, "shared", 7);
    EXPECT_STREQ(reinterpret_cast<char*>(b + 100), "shared");
    EXPECT_EQ(m_area->GetNumMappings(), 2u);
    EXPECT_EQ(m_area->FindPlaceholder(0), Range(0, kGranule));
    EXPECT_EQ(m_area->FindPlaceholder(3 * kGranule), Range(2 * kGranule, 5 * kGranule));
    EXPECT_EQ(m_area->FindPlaceholder(kGranule), std::nullopt);
    EXPECT_TRUE(m_area->Unmap(a, kGranule, true));
    EXPECT_TRUE(m_area->Unmap(b, kGranule, true));
    EXPECT_EQ(m_area->FindPlaceholder(0), Range(0, 8 * kGranule));
    EXPECT_EQ(PagePermissions(At(1)), "---p") << "an unmapped view is a reservation again";
}

TEST_F(MappingArea, AdjacentViewsUnmappedLeaveOnePlaceholder) {
    // The whole area mapped: no placeholder is left and nothing is split.
    u8* whole = m_area->Map(kNoSharedMemory, 0, At(0), 8 * kGranule, kReadWrite);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(m_area->FindPlaceholder(0), std::nullopt);
    ASSERT_TRUE(m_area->Unmap(whole, 8 * kGranule, false));

    u8* left = m_area->Map(m_fd, 0, At(2), kGranule, kReadWrite);
    u8* right = m_area->Map(m_fd, kGranule, At(3), kGranule, kReadWrite);
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(m_area->Unmap(left, kGranule, true));
    EXPECT_EQ(m_area->FindPlaceholder(2 * kGranule), Range(0, 3 * kGranule));
    ASSERT_TRUE(m_area->Unmap(right, kGranule, true));
    EXPECT_EQ(m_area->FindPlaceholder(2 * kGranule), Range(0, 8 * kGranule));
    EXPECT_EQ(m_area->FindPlaceholder(7 * kGranule), Range(0, 8 * kGranule));
    EXPECT_EQ(m_area->GetNumMappings(), 0u);
}

TEST_F(MappingArea, FailedMapKeepsTheRange) {
    LogCapture capture;
    // A read-only descriptor cannot back a writable shared view.
    const std::string path = "/proc/self/fd/" + std::to_string(m_fd);
    const int read_only = open(path.c_str(), O_RDONLY);
    ASSERT_GE(read_only, 0);
    EXPECT_EQ(m_area->Map(read_only, 0, At(3), kGranule, kReadWrite), nullptr);
    close(read_only);
    EXPECT_TRUE(capture.contains("(SharedMemoryMappingArea) mmap() failed: 13"));
    EXPECT_EQ(m_area->FindPlaceholder(3 * kGranule), Range(0, 8 * kGranule));
    EXPECT_EQ(m_area->GetNumMappings(), 0u);
    EXPECT_EQ(PagePermissions(At(3)), "---p");
    // The place can be mapped afterwards.
    u8* view = m_area->Map(m_fd, 0, At(3), kGranule, kReadWrite);
    ASSERT_EQ(view, At(3));
    EXPECT_TRUE(m_area->Unmap(view, kGranule, true));
    // A range beyond its placeholder is refused before anything changes.
    u8* first = m_area->Map(m_fd, 0, At(4), kGranule, kReadWrite);
    ASSERT_TRUE(first);
    EXPECT_EQ(m_area->Map(m_fd, 0, At(3), 2 * kGranule, kReadWrite), nullptr);
    EXPECT_EQ(m_area->FindPlaceholder(0), Range(0, 4 * kGranule));
    EXPECT_TRUE(m_area->Unmap(first, kGranule, true));
}

// An area placed near an anchor lies, every byte of it, within the reach asked for, and maps like any other;
// a reach that cannot hold the size finds no place.
TEST(MappingAreaNear, EveryByteLiesWithinReachOfTheAnchor) {
    static u8 anchor[64];
    constexpr size_t kSize = 64u << 20, kReach = size_t(1) << 30;
    auto area = SharedMemoryMappingArea::CreateNear(kSize, anchor, kReach);
    ASSERT_TRUE(area);
    const intptr_t low = reinterpret_cast<intptr_t>(area->BasePointer()) - reinterpret_cast<intptr_t>(anchor);
    EXPECT_GT(low, -static_cast<intptr_t>(kReach));
    EXPECT_LE(low + static_cast<intptr_t>(kSize), static_cast<intptr_t>(kReach));
    EXPECT_EQ(area->Size(), kSize);
    u8* code = area->Map(kNoSharedMemory, 0, area->BasePointer(), kSize, PageProtection{1, 1, 1});
    ASSERT_TRUE(code);
    code[kSize - 1] = 0xC3;
    EXPECT_EQ(PagePermissions(code + kSize - 1), "rwxp");
    EXPECT_TRUE(area->Unmap(code, kSize, false));
    EXPECT_FALSE(SharedMemoryMappingArea::CreateNear(kSize, anchor, kSize / 4));
}

TEST(HostSysMemProtect, ProtectionRules) {
    struct Case {
        PageProtection protection;
        const char* perms;
    };
    const Case cases[] = {
        {{1, 0, 0}, "r--p"}, {{1, 1, 0}, "rw-p"}, {{1, 0, 1}, "r-xp"},
        {{1, 1, 1}, "rwxp"}, {{0, 1, 0}, "---p"}, {{0, 1, 1}, "---p"},
    };
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    for (const Case& c : cases) {
        ASSERT_TRUE(HostSys::MemProtect(p, page, c.protection));
        EXPECT_EQ(PagePermissions(p), c.perms);
    }
    munmap(p, page);
}

} // namespace

namespace {

// Pages of [p, p + size) that are present, as mincore tells.
size_t PresentPages(void* p, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present((size + page - 1) / page);
    if (mincore(p, size, present.data()) != 0) return ~size_t{0};
    size_t n = 0;
    for (unsigned char v : present) n += v & 1;
    return n;
}

// Fresh anonymous memory and a shared memory file, each prefaulted over a range that starts and ends inside
// pages: the whole pages inside become present with their contents kept, the pages at the ends stay as they
// were, and the writes after take no page faults.
TEST(HostSysPrefault, TheWholePagesInsideARangeArePresentAndKeepTheirContents) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = 64, size = pages * page;
    for (const bool shared : {false, true}) {
        int fd = -1;
        if (shared) {
            fd = memfd_create("qor-prefault-test", 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        }
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, shared ? MAP_SHARED : MAP_PRIVATE | MAP_ANONYMOUS, fd, 0);
        ASSERT_NE(map, MAP_FAILED);
        u8* base = static_cast<u8*>(map);
        ASSERT_EQ(PresentPages(base, size), 0u) << shared;
        base[5 * page + 7] = 0x5A; // one page already written
        ASSERT_TRUE(HostSys::PrefaultWritable(base + 100, size - 200)) << shared;
        EXPECT_EQ(PresentPages(base, page), 0u) << "the first page is only partly inside";
        EXPECT_EQ(PresentPages(base + size - page, page), 0u) << "so is the last";
        EXPECT_EQ(PresentPages(base + page, size - 2 * page), pages - 2) << shared;
        EXPECT_EQ(base[5 * page + 7], 0x5A);
        EXPECT_EQ(base[9 * page], 0);
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        std::memset(base + page, 0x11, size - 2 * page);
        getrusage(RUSAGE_THREAD, &after);
        // AddressSanitizer's shadow memory faults on first writes of its own.
        if (!qor_test::kAddressSanitizer) EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0) << shared;
        munmap(map, size);
        if (fd >= 0) close(fd);
    }
    EXPECT_TRUE(HostSys::PrefaultWritable(nullptr, 0)) << "an empty range holds no page";
}

} // namespace
