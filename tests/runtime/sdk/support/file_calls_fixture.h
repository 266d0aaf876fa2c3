// A runtime whose host0:, cdrom0: and mc0: folders are private folders, for the FILE stream and fio calls.
#pragma once

#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/base/runtime_paths.h"
#include "runtime/sdk/fio/vag_capture.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <string>

class FileCallsTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        // The paths belong to the whole process, so the old ones are kept here and put back in
        // TearDown; otherwise later tests would use this test's folders.
        saved = runtime_paths();
        RuntimePaths paths = saved;
        std::filesystem::create_directories(dir / "host");
        std::filesystem::create_directories(dir / "disc");
        paths.hostRoot = (dir / "host");
        paths.cdRoot = (dir / "disc");
        // Only named here: unlike the host and disc folders it is not created.
        paths.memoryCardRoot = (dir / "mc");
        runtime_apply_string6(paths);
    }
    void TearDown() override {
        // A sink set by a test must not be called after that test's objects are gone.
        set_vag_sample_sink(nullptr);
        runtime_apply_string6(saved);
    }
    uint32_t text(uint32_t at, const std::string& s) {
        std::memcpy(rdram + at, s.c_str(), s.size() + 1);
        return at;
    }
    void host_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / "host" / name, std::ios::binary) << bytes;
    }

    qor_test::TempDir dir{"qor-sdk-files"};
    RuntimePaths saved;
};
