// Loading a database of 12,000 generated records against yaml-cpp's plain load of the same text: the
// database's reading of every record over the parse is what the ratio of the two shows.
#include "core/GameDatabase/GameDatabase.h"

#include "common/Console.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <string>

namespace {

const std::string& database_text() {
    static const std::string text = [] {
        std::string t;
        // Each optional section follows its own divisor of i, so the records differ in shape:
        // record 0 has them all, record 12 only the round modes and game fixes.
        for (int i = 0; i < 12000; i++) {
            t += fmt::format("SLUS-{:05d}:\n  name: \"Game number {}\"\n  region: \"NTSC-U\"\n  compat: {}\n", i, i,
                             i % 6);
            if (i % 3 == 0) t += "  roundModes:\n    eeRoundMode: 0\n    vuRoundMode: 1\n";
            if (i % 4 == 0) t += "  gameFixes:\n    - FpuMulHack\n    - XGKickHack\n";
            if (i % 5 == 0) t += "  gsHWFixes:\n    autoFlush: 1\n    halfPixelOffset: 2\n    mipmap: 1\n";
            if (i % 7 == 0) t += "  speedHacks:\n    eeCycleRate: 1\n";
            // Adding i to 0x10000000 keeps the CRCs eight digits long and distinct, as in 10000009
            // for record 9.
            if (i % 9 == 0)
                t += fmt::format("  patches:\n    {:08X}:\n      content: |-\n        patch=1,EE,00100000,word,{:08x}\n",
                                 0x10000000 + i, i);
            if (i % 11 == 0) t += "  memcardFilters:\n    - SLUS-00001\n    - SLUS-00002\n";
        }
        return t;
    }();
    return text;
}

void BM_GameDatabaseLoad(benchmark::State& state) {
    // Logging is turned off so that its cost stays out of the timing.
    SetHostLogCallback(LogLevel::None, nullptr);
    size_t records = 0;
    for (auto _ : state) {
        // The map is destroyed at the end of each pass, so the time includes freeing the records,
        // as the plain load below includes freeing its nodes.
        GameDatabase::RecordMap db = GameDatabase::ParseDatabase(database_text(), "game_database.yaml");
        records = db.size();
        benchmark::DoNotOptimize(db);
    }
    // All 12,000 serials differ, so a smaller count here would mean that records were dropped.
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_GameDatabaseLoad)->Unit(benchmark::kMillisecond);

void BM_YamlCppPlainLoad(benchmark::State& state) {
    for (auto _ : state) {
        YAML::Node root = YAML::Load(database_text());
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_YamlCppPlainLoad)->Unit(benchmark::kMillisecond);

} // namespace
