/*
 * Gives a test a freshly set up console side and lets it drive SIO2 through registers. SetUp
 * empties the captured log and reports, hooks in the functions that fill them and writes the
 * configuration before it resets the IOP and the serial units; TearDown closes the cards and
 * unhooks both. Log and reports live at namespace scope, not in the fixture, so a test sees what
 * has arrived since its own SetUp. A transfer goes in as descriptors, then data bytes, and its
 * replies come back as one flat vector.
 */
#pragma once
// The serial ports, pads and cards of one test: the core IOP's register page with the serial units in
// it, a DualShock 2 on port 1, and a memory-card folder of the test's own.

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"
#include "core/SIO/Ports/SioInstall.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "tests/core/iop/iop_core_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace core_test {
extern void (*g_report_error)(std::string_view title, std::string_view message);
}

namespace sio_test {

inline std::mutex g_log_mutex;
inline std::vector<std::string> g_log;
inline std::vector<std::string> g_reports;

inline void log_sink(LogLevel, LogColour, std::string_view m) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.emplace_back(m);
}
// Counts lines, not occurrences: a line holding the text twice adds one, and an empty text matches
// each stored line.
inline size_t log_count(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    size_t n = 0;
    for (const std::string& line : g_log) n += line.find(part) != std::string::npos;
    return n;
}

inline std::string log_lines(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::string out;
    for (const std::string& line : g_log)
        if (line.find(part) != std::string::npos) out += line + "\n";
    return out;
}

class SioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_reports.clear();
        SetHostLogCallback(LogLevel::Dev, log_sink);
        // The lambda fits a plain function pointer because it captures nothing: g_reports is at
        // namespace scope. An entry reads "title: message".
        core_test::g_report_error = [](std::string_view title, std::string_view message) {
            g_reports.push_back(std::string(title) + ": " + std::string(message));
        };
        ImGuiManager::ClearOSDMessages();
        EmuFolders::MemoryCards = dir.path().string();
        EmuConfig.Pad.MultitapPort1 = false;
        EmuConfig.Pad.MultitapPort2 = false;
        for (u32 i = 0; i < 8; i++) {
            EmuConfig.Mcd[i].Filename = FileMcd::GetDefaultName(i);
            EmuConfig.Mcd[i].Enabled = i < 2;
            EmuConfig.Mcd[i].Type = static_cast<u32>(CardType::File);
        }
        // A failure here leaves SetUp at once, so the units below are not installed and the test
        // body does not run.
        ASSERT_TRUE(iop_test::reset_iop_hw());
        SioInstall();
        Sio2::FullReset();
        Sio0::FullReset();
        FileMcd::ClearBusy();
        for (u32 i = 0; i < 8; i++) Pad::CreatePadDevice(i, i == 0 ? 1 : 0, 0);
    }
    void TearDown() override {
        FileMcd::CloseAll();
        Pad::DestroyAllPads();
        core_test::g_report_error = nullptr;
        SetHostLogCallback(LogLevel::None, nullptr);
    }
    std::string card_path(u32 slot) const { return dir.file(FileMcd::GetDefaultName(slot)); }

    qor_test::TempDir dir{"sio"};
};

// One SIO2 transfer list through the IOP's registers: the descriptors (port, command) into send3, the
// bytes into the data register, every reply byte read back from the output register.
struct Command {
    u32 port;
    std::vector<u8> bytes;
};
inline std::vector<u8> sio2_list(const std::vector<Command>& list) {
    for (size_t i = 0; i < list.size(); i++)
        IopMemWrite32(0x1F808200 + 4 * static_cast<u32>(i + 1),
                      0); // the list's end, overwritten by the next descriptor
    // Runs from the last descriptor to the first; testing before the decrement keeps the unsigned
    // index from wrapping and skips an empty list. The byte count sits above the port's eight
    // bits: port 2 with 3 bytes gives 0x302. The zero after the last descriptor stays.
    for (size_t i = list.size(); i-- > 0;)
        IopMemWrite32(0x1F808200 + 4 * static_cast<u32>(i),
                      list[i].port | static_cast<u32>(list[i].bytes.size()) << 8);
    for (const Command& c : list)
        for (u8 b : c.bytes) IopMemWrite8(0x1F808260, b);
    // Replies of all the commands run together in order; the caller splits them by the lengths it
    // sent.
    std::vector<u8> out;
    while (!g_Sio2FifoOut.empty()) out.push_back(IopMemRead8(0x1F808264));
    return out;
}
inline std::vector<u8> sio2(u32 port, const std::vector<u8>& bytes) {
    return sio2_list({{port, bytes}});
}
inline std::vector<u8> read_bytes(const std::string& path) {
    const std::string text = qor_test::read_file(path);
    return std::vector<u8>(text.begin(), text.end());
}
inline u32 recv1() {
    return IopMemRead32(0x1F80826C);
}

} // namespace sio_test
