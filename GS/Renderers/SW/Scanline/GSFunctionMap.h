#pragma once
// Per-key caches of the software draw functions, with the usage counters of the statistics table.

#include "common/Types.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

template <class VALUE>
struct GSFunctionMapEntry {
    s64 last_frame = -1;
    u64 frames = 0;
    u64 prims = 0;
    u64 ticks = 0;
    u64 drawn_pixels = 0;
    u64 total_pixels = 0;
    VALUE function = nullptr;
};

// Writes the "GS stats" table of the entries that drew (frames and drawn pixels not 0).
struct GSFunctionMapStatsRow {
    u64 key;
    u64 frames, prims, ticks, drawn_pixels, total_pixels;
};
void GSFunctionMapDumpStats(std::FILE* out, std::vector<GSFunctionMapStatsRow> rows, double tick_frequency);

template <class KEY, class VALUE>
class GSFunctionMap {
public:
    using Entry = GSFunctionMapEntry<VALUE>;
    virtual ~GSFunctionMap() = default;
    virtual VALUE GenerateFunction(KEY key) = 0;

    VALUE FindOrCreate(KEY key) {
        m_active = nullptr;
        auto found = m_table.find(key);
        if (found != m_table.end()) {
            m_active = found->second.get();
            if (!m_active->function) m_active->function = GenerateFunction(key);
            return m_active->function;
        }
        auto entry = std::make_unique<Entry>();
        entry->function = GenerateFunction(key);
        m_active = entry.get();
        m_table.emplace(key, std::move(entry));
        return m_active->function;
    }

    // Forgets every function; entries and their counters stay.
    void ForgetFunctions() {
        for (auto& [key, entry] : m_table) entry->function = nullptr;
    }

    Entry* active() const { return m_active; }
    const std::unordered_map<KEY, std::unique_ptr<Entry>>& table() const { return m_table; }

    void DumpStats(std::FILE* out, double tick_frequency) const {
        std::vector<GSFunctionMapStatsRow> rows;
        rows.reserve(m_table.size());
        for (const auto& [key, e] : m_table)
            rows.push_back({static_cast<u64>(key), e->frames, e->prims, e->ticks, e->drawn_pixels, e->total_pixels});
        GSFunctionMapDumpStats(out, std::move(rows), tick_frequency);
    }

private:
    std::unordered_map<KEY, std::unique_ptr<Entry>> m_table;
    Entry* m_active = nullptr;
};

// A map whose functions come from a generator and are kept per key until the generated code is discarded.
// The generator here hands out the portable routines; one that finds no room gives null.
template <class KEY, class VALUE>
class GSCodeGeneratorFunctionMap final : public GSFunctionMap<KEY, VALUE> {
public:
    using Generator = std::function<VALUE(KEY)>;
    GSCodeGeneratorFunctionMap(std::string name, Generator generator)
        : m_name(std::move(name)), m_generator(std::move(generator)) {}

    VALUE GenerateFunction(KEY key) override {
        auto found = m_code.find(key);
        if (found != m_code.end()) return found->second;
        VALUE v = m_generator(key);
        if (v) m_code.emplace(key, v);
        return v;
    }

    void DiscardCode() { m_code.clear(); }
    const std::string& name() const { return m_name; }
    size_t code_count() const { return m_code.size(); }

private:
    std::string m_name;
    Generator m_generator;
    std::unordered_map<KEY, VALUE> m_code;
};
