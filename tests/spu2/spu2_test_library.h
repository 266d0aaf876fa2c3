// The built SPU2 library, loaded as the host loads it: by file, every export resolved by name.
#pragma once

#include "spu2/qor_spu2.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace spu2_test {

// Holds the library's exports as plain function pointers, which `load_spu2_library` fills by name
// from one handle. The fixture loads and opens the library before each test, and its helpers make
// their calls through these pointers. Register helpers add the window's base to an offset, memory
// helpers start a DMA and advance time to let it finish, and events and audio are polled out
// afterwards. A pointer stays null until its lookup has run, which `TearDown` relies on.
struct Spu2Library {
    void* handle = nullptr;
    int (*version)() = nullptr;
    int (*open)() = nullptr;
    void (*close)() = nullptr;
    void (*reset)() = nullptr;
    uint32_t (*write16)(uint32_t, uint16_t) = nullptr;
    uint16_t (*read16)(uint32_t) = nullptr;
    int (*dma_write)(uint32_t, const void*, uint32_t) = nullptr;
    int (*dma_read)(uint32_t, void*, uint32_t) = nullptr;
    void (*advance)(uint64_t) = nullptr;
    uint64_t (*cycle)() = nullptr;
    int (*poll_event)(int32_t*, uint64_t*) = nullptr;
    uint64_t (*pull_output)(float*, uint32_t) = nullptr;
};

// The library beside the test's build, or an error text naming what failed.
inline std::string load_spu2_library(Spu2Library& lib) {
    // `RTLD_NOW` resolves the library's own undefined symbols here, so a missing one fails the
    // load and not a later call. `RTLD_LOCAL` keeps its symbols out of the lookup for other
    // libraries.
    lib.handle = dlopen(QOR_SPU2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) return dlerror();
    // Slots and export names are paired by index, so both lists must keep the same order. The
    // assertion below compares only their lengths; two swapped entries would still compile and
    // load.
    void** slots[] = {
        reinterpret_cast<void**>(&lib.version),    reinterpret_cast<void**>(&lib.open),
        reinterpret_cast<void**>(&lib.close),      reinterpret_cast<void**>(&lib.reset),
        reinterpret_cast<void**>(&lib.write16),    reinterpret_cast<void**>(&lib.read16),
        reinterpret_cast<void**>(&lib.dma_write),  reinterpret_cast<void**>(&lib.dma_read),
        reinterpret_cast<void**>(&lib.advance),    reinterpret_cast<void**>(&lib.cycle),
        reinterpret_cast<void**>(&lib.poll_event), reinterpret_cast<void**>(&lib.pull_output),
    };
    static_assert(std::size(slots) == std::size(kSpu2ExportNames));
    for (size_t i = 0; i < std::size(slots); ++i) {
        *slots[i] = dlsym(lib.handle, kSpu2ExportNames[i]);
        if (!*slots[i]) return std::string("the SPU2 library has no function ") + kSpu2ExportNames[i];
    }
    // An empty text means success; `SetUp` compares against it.
    return {};
}

struct Event {
    int32_t type;
    uint64_t cycle;
    bool operator==(const Event&) const = default;
};

inline void PrintTo(const Event& e, std::ostream* os) { *os << "{type " << e.type << ", cycle " << e.cycle << "}"; }

// Register offsets of the window.
inline constexpr uint32_t kCore1 = 0x400;
// For example, core 1, voice 23, register 0x4 gives 0x400 + 0x170 + 0x4 = 0x574.
inline uint32_t voiceReg(uint32_t core, uint32_t voice, uint32_t reg) { return core * kCore1 + 0x10 * voice + reg; }
inline uint32_t voiceAddrReg(uint32_t core, uint32_t voice, uint32_t reg) {
    return core * kCore1 + 0x1C0 + 0xC * voice + reg;
}
// The two cores' volume blocks lie 0x28 apart, not `kCore1`: core 1, register 0xE is 0x760 + 0x28
// + 0xE = 0x796.
inline uint32_t volumeReg(uint32_t core, uint32_t reg) { return 0x760 + 0x28 * core + reg; }
inline constexpr uint32_t kAttr = 0x19A, kIrqaH = 0x19C, kIrqaL = 0x19E, kKon0 = 0x1A0, kKon1 = 0x1A2,
                          kTsaH = 0x1A8, kTsaL = 0x1AA, kData = 0x1AC, kAdmas = 0x1B0, kMmix = 0x198,
                          kEsaH = 0x2E0, kEsaL = 0x2E2, kEeaH = 0x33C, kSpdifOut = 0x7C0, kSpdifIrqInfo = 0x7C2;

// An open instance of the loaded library, closed at the end of each test.
class Spu2Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = load_spu2_library(lib);
        // A fatal assertion leaves `SetUp` at once, so `open` is not called through a null pointer
        // when loading failed.
        ASSERT_EQ(error, "");
        ASSERT_EQ(lib.open(), 0);
    }
    void TearDown() override {
        // GoogleTest runs `TearDown` even after a fatal failure in `SetUp`, when this pointer may
        // still be null.
        if (lib.close) lib.close();
    }

    void write(uint32_t offset, uint16_t value) { lib.write16(kSpu2RegisterBase + offset, value); }
    uint16_t read(uint32_t offset) { return lib.read16(kSpu2RegisterBase + offset); }
    void setTsa(uint32_t core, uint32_t address) {
        write(core * kCore1 + kTsaH, static_cast<uint16_t>(address >> 16));
        write(core * kCore1 + kTsaL, static_cast<uint16_t>(address));
    }
    uint32_t tsa(uint32_t core) {
        // The high half is widened before the shift, so a value of 0x8000 or more does not
        // overflow a signed int.
        return (uint32_t{read(core * kCore1 + kTsaH)} << 16) | read(core * kCore1 + kTsaL);
    }
    std::vector<Event> events() {
        std::vector<Event> out;
        Event e{};
        while (lib.poll_event(&e.type, &e.cycle)) out.push_back(e);
        return out;
    }
    // Writes words into sound memory by block DMA on core 0 and lets the transfer finish.
    void upload(uint32_t address, const std::vector<int16_t>& words) {
        setTsa(0, address);
        lib.dma_write(0, words.data(), static_cast<uint32_t>(2 * words.size()));
        // Allows 24 cycles per word and one word's time more: 100 words advance 2424 cycles.
        // Everything else in the library moves on by that time too.
        lib.advance(24 * (words.size() + 1));
        // Throws away all queued events, including ones from before the upload. A test that needs
        // those must collect them first.
        events();
    }
    std::vector<int16_t> download(uint32_t address, uint32_t count) {
        std::vector<int16_t> words(count);
        // Goes through core 1, so a download overwrites that core's TSA, while `upload` overwrites
        // core 0's.
        setTsa(1, address);
        lib.dma_read(1, words.data(), 2 * count);
        lib.advance(24 * (count + 1));
        events();
        return words;
    }
    std::vector<float> pull(uint32_t frames) {
        std::vector<float> out(2 * size_t{frames});
        // Frames are left and right pairs, and the call returns how many it delivered. If 100 are
        // asked for and 30 come, the 200 floats shrink to 60.
        out.resize(2 * lib.pull_output(out.data(), frames));
        return out;
    }
    void drain() {
        while (!pull(4096).empty()) {
        }
    }

    Spu2Library lib;
};

} // namespace spu2_test
