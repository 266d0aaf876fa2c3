#include "emitter_test_support.h"

#include <cstdio>
#include <sys/mman.h>

FixedMapping::FixedMapping(u64 address, size_t size) : m_address(address), m_size(size) {
    void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return;
    if (reinterpret_cast<u64>(p) != address) {
        munmap(p, size);
        return;
    }
    m_ok = true;
}

FixedMapping::~FixedMapping() {
    if (m_ok) munmap(reinterpret_cast<void*>(m_address), m_size);
}

std::string HexBytes(const u8* data, size_t size) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < size; i++) {
        std::snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", data[i]);
        out += buf;
    }
    return out;
}

std::string Disassemble(const std::vector<u8>& bytes, bool* found) {
    *found = false;
    if (std::system("command -v llvm-mc >/dev/null 2>&1") != 0) return {};
    *found = true;
    std::string input;
    for (u8 b : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof(buf), "0x%02x ", b);
        input += buf;
    }
    const std::string command =
        "echo '" + input + "' | llvm-mc --disassemble -triple=x86_64 -output-asm-variant=1 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text, line;
    char chunk[512];
    while (std::fgets(chunk, sizeof(chunk), pipe)) {
        line = chunk;
        if (const size_t comment = line.find('#'); comment != std::string::npos) line.erase(comment);
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of("\t ");
        if (start == std::string::npos) continue;
        line = line.substr(start);
        if (line == ".text") continue;
        for (char& c : line)
            if (c == '\t') c = ' ';
        if (!text.empty()) text += "; ";
        text += line;
    }
    pclose(pipe);
    return text;
}
