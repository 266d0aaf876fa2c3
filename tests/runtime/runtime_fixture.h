// The valid fixture module, loaded once per test process, and an initialized runtime per test.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/module/module_library.h"
#include "runtime/core/ps2_runtime.h"

// Guest addresses of the fixture's functions.
inline constexpr uint32_t kFixtureMain = 0x00100000;
inline constexpr uint32_t kFixtureCallee = 0x00100100;
inline constexpr uint32_t kFixtureFaulting = 0x00100200;
// The last aligned word below 16 MiB: 0x00FFFFFC + 4 = 0x01000000.
inline constexpr uint32_t kFixtureLast = 0x00FFFFFC;

// Runs once before all tests when registered as a global test environment. RuntimeTest binds the
// module loaded here, so a test program that uses that fixture must register this one too.
class ValidModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        const std::string path = std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName;
        ASSERT_TRUE(load_game_module(path, error)) << error;
    }
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        runtime->setHostOwnsWindow(true);
        ASSERT_TRUE(runtime->initialize());
        bind_host_function_table(runtime.get()); // the module reaches the host through it
        // Taken only after initialize has set up guest memory.
        rdram = runtime->memory().rdram();
        ctx = &runtime->context();
    }
    // The address is used as a plain offset into RDRAM, with no segment bits removed and no bounds
    // check: pass physical addresses with four bytes left. memcpy allows unaligned ones.
    void put32(uint32_t address, uint32_t v) { std::memcpy(rdram + address, &v, 4); }
    uint32_t get32(uint32_t address) {
        uint32_t v;
        std::memcpy(&v, rdram + address, 4);
        return v;
    }

    std::unique_ptr<PS2Runtime> runtime;
    // rdram and ctx point into the runtime and are valid only as long as it lives.
    uint8_t* rdram = nullptr;
    R5900Context* ctx = nullptr;
};
