/*
 * Runs the host function generator as a separate process on copies of the real list and checks its
 * exit status and messages. A test reads the list into lines, may edit one of them, and hands them
 * to the helper that writes them to a temporary directory and starts the generator through the
 * shell. The unedited list must succeed; every edited one must fail with the message that belongs
 * to its defect.
 */
#include "tests/support/temp_dir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The real list, read line by line so that a case can break one line of it.
std::vector<std::string> real_list() {
    std::ifstream in(QOR_HOST_FUNCTIONS_LIST);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct GeneratorRun {
    // The wait status from pclose, not the plain exit code: an exit code of 1 arrives as 256, so
    // tests only compare it with zero.
    int status;
    std::string output;
};

GeneratorRun generate(const std::vector<std::string>& lines) {
    const qor_test::TempDir tmp;
    const fs::path& dir = tmp.path();
    {
        // The inner block closes the stream, so the list is flushed before the generator opens it.
        std::ofstream out(dir / "list");
        for (const auto& l : lines)
            out << l << "\n";
    }
    // 2>&1 puts error messages into the pipe, where the refusal cases search for them.
    const std::string cmd = std::string("'") + QOR_GEN_HOSTFNS + "' '" + (dir / "list").string() + "' '" +
                            (dir / "slots.h").string() + "' '" + (dir / "host.cpp").string() + "' 2>&1";
    GeneratorRun run{0, ""};
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p))
        run.output += buf.data();
    run.status = ::pclose(p);
    return run;
}

// Index of the line that holds a slot's entry.
size_t line_of(const std::vector<std::string>& lines, int slot) {
    // The trailing space keeps slot 19 from matching "192 ...".
    const std::string prefix = std::to_string(slot) + " ";
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    // Not found. The edits use the index unchecked, so each slot they name must be in the list.
    return lines.size();
}

TEST(GenHostFns, TheRealListGenerates) {
    const GeneratorRun run = generate(real_list());
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(GenHostFns, RefusesListsThatBreakTheAbi) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::string>&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"a missing entry", [](auto& l) { l.erase(l.begin() + line_of(l, 192)); },
         "172 entries, the ABI has 173"},
        {"a gap", [](auto& l) { l.erase(l.begin() + line_of(l, 100)); }, "slot 101, expected 100"},
        {"byte order", [](auto& l) { l[line_of(l, 40)] = "40 sdk zzzz pending"; }, "stands after zzzz"},
        {"group", [](auto& l) { l[line_of(l, 31)] = "31 sdk sceSifSendCmd pending"; }, "the group kernel"},
        {"a stub without handler", [](auto& l) { l[line_of(l, 34)] = "34 sdk - pending"; },
         "needs its handler"},
        {"extra field", [](auto& l) { l[line_of(l, 50)] += " extra"; }, "expected: slot group name handler"},
        {"bad handler", [](auto& l) { l[line_of(l, 51)] = "51 sdk sceClose ps2;rm"; }, "not a C++ name"},
        {"one too many", [](auto& l) { l.push_back("193 host Zz ps2_vu1::zz"); }, "174 entries, the ABI has 173"},
        {"the host's entry as an SDK one", [](auto& l) { l[line_of(l, 192)] = "192 sdk Vu1Start ps2_vu1::x"; },
         "the group host"},
        {"a host entry without handler", [](auto& l) { l[line_of(l, 192)] = "192 host Vu1Start pending"; },
         "a host entry needs its handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so that edits do not add up.
        auto lines = real_list();
        c.edit(lines);
        const GeneratorRun run = generate(lines);
        EXPECT_NE(run.status, 0);
        // The status alone would also accept a refusal for some other reason.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

} // namespace
