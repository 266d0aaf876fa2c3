// A frame of the achievements client whose set reads 2,000 guest addresses, against reading the same
// addresses straight from the EE memory block; the addresses scattered over RAM, or side by side; the
// game leaving them as they were, or writing a tenth or all of them before each frame (both sides write).
// A set of mixed shapes over the scattered addresses runs through the watched frame and through the one
// that evaluates everything.
#include "core/Achievements/Achievements.h"
#include "core/Achievements/AchievementsState.h"
#include "core/Achievements/RcClientInternal.h"
#include "core/ee/memory/EeMemory.h"
#include "core/SaveState/SaveState.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"

#include "common/Config.h"
#include "common/http/HTTPDownloader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 kAddresses = 2000, kConditionsPerAchievement = 4;

std::vector<u32> addresses(bool scattered) {
    std::vector<u32> a;
    std::mt19937 random(1234);
    for (u32 i = 0; i < kAddresses; ++i) a.push_back(scattered ? random() % (eeRamSize - 4) : 0x100000 + i);
    return a;
}

// A kit with a game loaded straight from its set, an achievement a trigger: no server, nobody to award.
rc_client_t* client_with(const std::vector<std::string>& triggers) {
    rc_client_t* client = rc_client_create(Achievements::ClientReadMemory,
                                           [](const rc_api_request_t*, rc_client_server_callback_t, void*, rc_client_t*) {});
    client->game = std::make_unique<rc_kit::Game>();
    client->game->info.id = 1;
    u32 id = 0;
    for (const std::string& trigger : triggers) {
        auto a = std::make_unique<rc_kit::Achievement>();
        *static_cast<rc_client_achievement_t*>(a.get()) = {};
        a->id = ++id;
        a->category = RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
        a->state = RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE;
        a->trigger = rc_kit::ParseTrigger(trigger);
        client->game->achievements.push_back(std::move(a));
    }
    rc_kit::RegisterMemRefs(*client->game);
    return client;
}

std::vector<std::string> plain_set(const std::vector<u32>& where) {
    std::vector<std::string> triggers;
    for (u32 i = 0; i < where.size(); i += kConditionsPerAchievement) {
        std::string trigger;
        for (u32 k = 0; k < kConditionsPerAchievement; ++k) {
            char c[32];
            // Memory is zero: the first conditions hold and the last does not, so every one is looked at.
            const bool last = k + 1 == kConditionsPerAchievement;
            std::snprintf(c, sizeof c, "%s0xH%06x%s255", k ? "_" : "", where[i + k], last ? "=" : "!=");
            trigger += c;
        }
        triggers.push_back(trigger);
    }
    return triggers;
}

// A set of many shapes over the same addresses, four references an achievement: values of the frame
// before and prior values, 16- and 32-bit values, references against references, trigger, measured, pause
// and reset conditions, and one achievement in eight with a count (evaluated whole every frame).
std::vector<std::string> mixed_set(const std::vector<u32>& where) {
    static const char* const kShapes[] = {
        "0xH%06x>d0xH%06x_0xH%06x!=255_T:0x%06x=h0303",  "p0xH%06x=3_0xH%06x<d0xH%06x_0xX%06x=h01010101",
        "M:0xH%06x>=255_P:0xH%06x=255_0xH%06x!=0xH%06x", "0xH%06x=255_R:0xH%06x=255_0x%06x!=h0202_T:0xH%06x=3",
        "0xH%06x=0xH%06x_0xH%06x=0xH%06x_0xH%06x=255",   "d0x%06x=h0303_0xH%06x=p0xH%06x_0xH%06x=255",
        "0xX%06x>h02020202_0xH%06x<=3_0xH%06x>=255",     "0xH%06x=1.3._0xH%06x=2_0xH%06x=255_0xH%06x!=0",
    };
    std::vector<std::string> triggers;
    for (u32 i = 0; i + 4 <= where.size(); i += 4) {
        char trigger[160];
        const u32 a = where[i], b = where[i + 1], c = where[i + 2], d = where[i + 3];
        std::snprintf(trigger, sizeof trigger, kShapes[(i / 4) % std::size(kShapes)], a, a, b, c, d, d, d, d);
        triggers.push_back(trigger);
    }
    return triggers;
}

// The VM manager's record of a started executable, as a save state restores it.
void mark_elf_started() {
    std::vector<u8> bytes;
    memSavingState save(bytes);
    u32 crc = 0x1234;
    std::string path;
    u8 executed = 1;
    save.Freeze(crc);
    save.FreezeString(path);
    save.Freeze(executed);
    memLoadingState load(bytes);
    VMManager::FreezeElfState(load);
}

// The game's writes before a frame: every step-th address gets a value the set's conditions treat alike.
void game_writes(const std::vector<u32>& where, u32 step, u32 frame) {
    if (!step) return;
    for (size_t i = frame % step; i < where.size(); i += step) eeMem.Main[where[i]] = static_cast<u8>(1 + ((frame / step) & 1));
}

void kit_frame(benchmark::State& state, bool scattered, u32 step, bool mixed = false, bool everything = false) {
    SysMemoryReserve();
    mark_elf_started();
    Achievements::ModuleState& s = Achievements::S();
    const std::vector<u32> where = addresses(scattered);
    s.client = client_with(mixed ? mixed_set(where) : plain_set(where));
    s.client->game->evaluate_everything = everything;
    s.http = HTTPDownloader::Create("bench");
    u32 frame = 0;
    for (auto _ : state) {
        game_writes(where, step, frame++);
        Achievements::FrameUpdate();
    }
    rc_client_destroy(s.client);
    s.client = nullptr;
    s.http.reset();
}

void straight(benchmark::State& state, bool scattered, u32 step) {
    SysMemoryReserve();
    const std::vector<u32> where = addresses(scattered);
    u32 frame = 0;
    for (auto _ : state) {
        game_writes(where, step, frame++);
        u32 hits = 0;
        for (u32 a : where) hits += eeMem.Main[a] == 255;
        benchmark::DoNotOptimize(hits);
    }
}

// The argument: 0 leaves memory alone, 10 writes a tenth of the addresses before each frame, 1 all of them.
void BM_KitFrameScattered(benchmark::State& state) { kit_frame(state, true, static_cast<u32>(state.range(0))); }
void BM_StraightScattered(benchmark::State& state) { straight(state, true, static_cast<u32>(state.range(0))); }
void BM_KitFrameAdjacent(benchmark::State& state) { kit_frame(state, false, static_cast<u32>(state.range(0))); }
void BM_StraightAdjacent(benchmark::State& state) { straight(state, false, static_cast<u32>(state.range(0))); }
// The mixed set through the watched frame, and through the frame that reads every reference on its own and
// evaluates every trigger (the kit without per-condition evaluation).
void BM_KitFrameMixed(benchmark::State& state) { kit_frame(state, true, static_cast<u32>(state.range(0)), true); }
void BM_KitFrameMixedEverything(benchmark::State& state) {
    kit_frame(state, true, static_cast<u32>(state.range(0)), true, true);
}
BENCHMARK(BM_KitFrameScattered)->Arg(0)->Arg(10)->Arg(1);
BENCHMARK(BM_StraightScattered)->Arg(0)->Arg(10)->Arg(1);
BENCHMARK(BM_KitFrameAdjacent)->Arg(0)->Arg(10)->Arg(1);
BENCHMARK(BM_StraightAdjacent)->Arg(0)->Arg(10)->Arg(1);
BENCHMARK(BM_KitFrameMixed)->Arg(0)->Arg(10)->Arg(1);
BENCHMARK(BM_KitFrameMixedEverything)->Arg(0)->Arg(10)->Arg(1);

} // namespace

BENCHMARK_MAIN();
