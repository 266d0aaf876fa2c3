// gen_hostfns <host_functions.list> <out slots header> <out host source>
// Writes, from the one list of generated host entries, the slot names that the module header gives and the
// host's fill routine, so that module and host agree on every slot.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFirstSlot = 20;
constexpr unsigned kFirstSdkSlot = 32;
constexpr unsigned kFirstHostSlot = 192; // the host's own entries: never bound to a guest function by name
constexpr unsigned kGeneratedCount = 173;

struct Entry {
    unsigned slot = 0;
    std::string group;
    std::string name; // empty for a shared stub
    std::string handler;
    unsigned line = 0;
};

bool fail(const std::string& list, unsigned line, const std::string& text) {
    std::cerr << "gen_hostfns: " << list << ":" << line << ": " << text << "\n";
    return false;
}

bool is_identifier(const std::string& s, bool qualified) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (qualified && c == ':') continue;
        if (!alpha && !(digit && i > 0)) return false;
    }
    return true;
}

bool read_list(const std::string& path, std::vector<Entry>& entries) {
    std::ifstream in(path);
    if (!in) return fail(path, 0, "cannot open the list");
    std::string text;
    unsigned line = 0;
    std::string last_name[3];
    while (std::getline(in, text)) {
        ++line;
        const auto hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream fields(text);
        Entry e;
        e.line = line;
        std::string slot, extra;
        if (!(fields >> slot)) continue;
        if (!(fields >> e.group >> e.name >> e.handler) || (fields >> extra))
            return fail(path, line, "expected: slot group name handler");
        try {
            e.slot = static_cast<unsigned>(std::stoul(slot));
        } catch (const std::exception&) {
            return fail(path, line, "slot is not a number");
        }
        const unsigned expected = kFirstSlot + static_cast<unsigned>(entries.size());
        if (e.slot != expected)
            return fail(path, line, "slot " + slot + ", expected " + std::to_string(expected));
        const bool kernel = e.slot < kFirstSdkSlot;
        const char* group = kernel ? "kernel" : e.slot < kFirstHostSlot ? "sdk" : "host";
        if (e.group != group) return fail(path, line, std::string("slot belongs to the group ") + group);
        if (e.name == "-") {
            e.name.clear();
            if (e.handler == "pending") return fail(path, line, "a shared stub needs its handler");
        } else {
            if (!is_identifier(e.name, false)) return fail(path, line, "name is not an identifier");
            if (e.group == "host" && e.handler == "pending") return fail(path, line, "a host entry needs its handler");
            std::string& prev = last_name[kernel ? 0 : e.group == "sdk" ? 1 : 2];
            if (e.name < prev) return fail(path, line, e.name + " stands after " + prev + " (byte order)");
            prev = e.name;
        }
        if (e.handler != "pending" && !is_identifier(e.handler, true))
            return fail(path, line, "handler is not a C++ name");
        entries.push_back(e);
    }
    if (entries.size() != kGeneratedCount)
        return fail(path, line,
                    std::to_string(entries.size()) + " entries, the ABI has " +
                        std::to_string(kGeneratedCount));
    return true;
}

// Slot names of the module header: the function name, with the slot appended where a name repeats.
std::vector<std::string> slot_symbols(const std::vector<Entry>& entries) {
    std::map<std::string, unsigned> seen;
    std::vector<std::string> out;
    for (const Entry& e : entries) {
        if (e.name.empty()) {
            const bool one = e.handler.find("one_result") != std::string::npos;
            out.push_back(std::string(one ? "kHostSlotOneResult" : "kHostSlotZeroResult") +
                          std::to_string(e.slot));
        } else if (seen[e.name]++ == 0) {
            out.push_back("kHostSlot_" + e.name);
        } else {
            out.push_back("kHostSlot_" + e.name + "_" + std::to_string(e.slot));
        }
    }
    return out;
}

bool write_if_changed(const std::string& path, const std::string& text) {
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            std::ostringstream buf;
            buf << old.rdbuf();
            if (buf.str() == text) return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "gen_hostfns: cannot write " << path << "\n";
        return false;
    }
    return true;
}

std::string slots_header(const std::vector<Entry>& entries) {
    const auto symbols = slot_symbols(entries);
    std::ostringstream o;
    o << "// Generated by gen_hostfns from host_functions.list; do not edit.\n"
         "#pragma once\n\n#include <stdint.h>\n\n#include <game_module/host_function_table.h>\n\n"
         "enum HostFunctionSlot : uint32_t {\n"
         "    kHostSlotRead8 = 0,\n    kHostSlotRead16 = 1,\n    kHostSlotRead32 = 2,\n"
         "    kHostSlotRead64 = 3,\n    kHostSlotRead128 = 4,\n    kHostSlotWrite8 = 5,\n"
         "    kHostSlotWrite16 = 6,\n    kHostSlotWrite32 = 7,\n    kHostSlotWrite64 = 8,\n"
         "    kHostSlotWrite128 = 9,\n    kHostSlotSyscall = 10,\n    kHostSlotBreak = 11,\n"
         "    kHostSlotRaiseException = 12,\n    kHostSlotClearContextWord = 13,\n    kHostSlotVu0Call = "
         "14,\n"
         "    kHostSlotCheckpoint = 15,\n    kHostSlotFlushIop = 16,\n    kHostSlotAdvanceTimers = 17,\n"
         "    kHostSlotRecordDispatch = 18,\n    kHostSlotGuestBranch = 19,\n";
    for (size_t i = 0; i < entries.size(); ++i)
        o << "    " << symbols[i] << " = " << entries[i].slot << ",\n";
    o << "};\n\n"
         "// The function name each generated slot was made for (empty for a shared stub), by slot - 20.\n"
         "inline constexpr const char* kGeneratedHostFunctionNames[kGeneratedHostFunctionCount] = {\n";
    for (const Entry& e : entries)
        o << "    \"" << (e.group == "host" ? "" : e.name) << "\",\n";
    o << "};\n\nstatic_assert(" << symbols.back() << " == kHostFunctionSlotCount - 1);\n";
    return o.str();
}

std::string host_source(const std::vector<Entry>& entries) {
    std::ostringstream o;
    o << "// Generated by gen_hostfns from host_functions.list; do not edit.\n"
         "#include <cstdint>\n\n#include <game_module/game_module.h>\n\n"
         "#include \"runtime/module/generated_host_functions.h\"\n#include \"runtime/sdk/handler_names.h\"\n\n";
    // Declarations of the handlers that exist, grouped by namespace.
    std::map<std::string, std::set<std::string>> decls;
    for (const Entry& e : entries) {
        if (e.handler == "pending") continue;
        const auto sep = e.handler.rfind("::");
        const std::string ns = sep == std::string::npos ? "" : e.handler.substr(0, sep);
        const std::string fn = sep == std::string::npos ? e.handler : e.handler.substr(sep + 2);
        decls[ns].insert(fn);
    }
    for (const auto& [ns, fns] : decls) {
        if (!ns.empty()) o << "namespace " << ns << " {\n";
        for (const auto& fn : fns)
            o << "void " << fn << "(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);\n";
        if (!ns.empty()) o << "} // namespace " << ns << "\n";
    }
    o << "\nnamespace {\n\n// Slots without a handler of their own run the one bound to their name, or report "
         "themselves as\n// unimplemented stubs.\n";
    std::set<std::string> pending_done;
    for (const Entry& e : entries) {
        if (e.handler != "pending" || !pending_done.insert(e.name).second) continue;
        o << "void pending_" << e.name << "(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {\n"
          << "    run_named_handler(\"" << e.name << "\", rdram, ctx, runtime);\n}\n";
    }
    o << "\nconstexpr NativeGuestFunction kGenerated[kGeneratedHostFunctionCount] = {\n";
    for (const Entry& e : entries) {
        if (e.handler == "pending")
            o << "    &pending_" << e.name << ", // " << e.slot << "\n";
        else
            o << "    &" << e.handler << ", // " << e.slot << (e.name.empty() ? "" : " " + e.name) << "\n";
    }
    o << "};\n\n} // namespace\n\n"
         "uint32_t fill_generated_host_functions(NativeGuestFunction* destination, uint32_t capacity) {\n"
         "    if (capacity < kGeneratedHostFunctionCount) return 0;\n"
         "    for (uint32_t i = 0; i < kGeneratedHostFunctionCount; ++i) destination[i] = kGenerated[i];\n"
         "    return kGeneratedHostFunctionCount;\n}\n";
    return o.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: gen_hostfns <host_functions.list> <slots header> <host source>\n";
        return 2;
    }
    std::vector<Entry> entries;
    if (!read_list(argv[1], entries)) return 1;
    if (!write_if_changed(argv[2], slots_header(entries))) return 1;
    if (!write_if_changed(argv[3], host_source(entries))) return 1;
    return 0;
}
