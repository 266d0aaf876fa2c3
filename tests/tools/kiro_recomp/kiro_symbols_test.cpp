// Guest functions found by name where a data object of another unit bears the same name, and names that are
// only data said to be so.
#include "tests/tools/kiro_recomp/guest_symbols.h"
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using kiro_test::GuestSymbols;

TEST(GuestSymbols, FunctionsBeforeDataOfTheSameName) {
    kiro::ElfImage elf;
    std::string error;
    ASSERT_TRUE(elf.load_file(KIRO_PROBES_ELF, error)) << error;
    const kiro::ElfSymbol* first = nullptr;
    uint32_t function = 0;
    for (const kiro::ElfSymbol& s : elf.symbols()) {
        if (s.name != "sym_twin") continue;
        if (!first) first = &s;
        if (s.type == GuestSymbols::kFunction) function = s.value;
    }
    // The fixture holds the case: the unit's own array comes first in the table.
    ASSERT_TRUE(first && first->type != GuestSymbols::kFunction && function != 0);

    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    EXPECT_EQ(function, h.function("sym_twin"));
    EXPECT_EQ(function, h.symbol("sym_twin"));
    EXPECT_EQ(5u * 3 + 1 + 9, static_cast<uint32_t>(h.call("sym_twin", {5})));
    EXPECT_EQ(0x53u, static_cast<uint32_t>(h.call("sym_twin_word", {6})));

    // Only data: the data lookup finds it, the function lookup says what it is.
    const uint32_t data = h.symbol("sym_only_data");
    EXPECT_EQ(7u, h.read32(data));
    try {
        h.function("sym_only_data");
        ADD_FAILURE() << "sym_only_data found as a function";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("sym_only_data is only a data object"), std::string::npos) << e.what();
    }
    EXPECT_THROW(h.call("sym_only_data"), std::runtime_error);
    EXPECT_THROW(h.symbol("sym_no_such_name"), std::runtime_error);
}

TEST(GuestSymbols, SharedFunctionsBeforeUnitsOwn) {
    auto sym = [](const char* name, uint32_t value, uint8_t type, bool local) {
        kiro::ElfSymbol s;
        s.name = name;
        s.value = value;
        s.type = type;
        s.local = local;
        return s;
    };
    constexpr uint8_t kObject = 1, kFunc = GuestSymbols::kFunction;
    const GuestSymbols symbols({sym("f", 0x100, kObject, true), sym("f", 0x200, kFunc, true),
                                sym("f", 0x300, kFunc, false), sym("g", 0x400, kFunc, true),
                                sym("g", 0x500, kFunc, true), sym("h", 0x600, kFunc, true)});
    struct Case {
        const char* name;
        uint32_t address; // 0: an error
        const char* error;
    };
    const Case cases[] = {
        {"f", 0x300, ""},                          // the shared one before the unit's own and the data
        {"g", 0, "g names 2 static functions"},    // ambiguous: say so, pick none
        {"h", 0x600, ""},
        {"k", 0, "no symbol k"},
    };
    for (const Case& c : cases) {
        const kiro_test::SymbolFound found = symbols.function(c.name);
        EXPECT_EQ(c.address, found.address) << c.name;
        EXPECT_EQ(0u, found.error.find(c.error)) << c.name << ": " << found.error;
        EXPECT_EQ(c.address == 0, !found.error.empty()) << c.name;
    }
}

} // namespace
