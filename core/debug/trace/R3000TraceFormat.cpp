/*
 * Turns a MIPS instruction word into text in two steps: row_of walks constant tables to a row
 * holding a mnemonic and an operand form, then the switch in R3000TraceFormat prints the operands
 * that form calls for. Register values come straight from iopRegs at the moment of the call, so
 * the text depends on when it is made as well as on the word. Output is gathered in the single
 * g_line, which is restarted on each call and whose buffer is what the caller receives.
 */
#include "core/debug/trace/R3000TraceFormat.h"

#include "core/iop/state/IopState.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace {

// What a row prints after its mnemonic.
enum class Form : u8 {
    // Must stay the default form of a Row: slots that no entry fills keep it, and that is how
    // unknown encodings are recognised.
    Bad,
    None,
    ShiftConst,
    ShiftReg,
    JumpReg,
    JumpLinkReg,
    FromHi,
    FromLo,
    ToHi,
    ToLo,
    MulDiv,
    Three,
    Branch1,
    Branch2,
    Jump,
    JumpLink,
    Immediate,
    LoadUpper,
    Memory,
    Cop0Read,
    Cop0Write,
    Cop2Read,
    Shift0, // SLL, or NOP for the word 0
    // From here to the end the forms are links, not layouts: row_of follows them into another
    // table, so they never reach the switch that prints operands.
    Special,
    RegImm,
    Cop0,
    Cop2,
    Cop2Transfer,
};

struct Row {
    const char* name = nullptr;
    Form form = Form::Bad;
};

template <size_t N> using Table = std::array<Row, N>;

struct Entry {
    u32 index;
    const char* name;
    Form form;
};

// Spreads a sparse entry list over a full table, leaving the gaps as Bad rows. The tables are
// constexpr, so an index of N or more fails to compile instead of writing past the end. If an
// index appears twice, the later entry wins without notice.
template <size_t N, size_t M> constexpr Table<N> table(const Entry (&entries)[M]) {
    Table<N> t{};
    for (const Entry& e : entries) t[e.index] = {e.name, e.form};
    return t;
}

constexpr Entry kMainEntries[] = {
    {0, nullptr, Form::Special},  {1, nullptr, Form::RegImm},      {2, "J", Form::Jump},
    {3, "JAL", Form::JumpLink},   {4, "BEQ", Form::Branch2},       {5, "BNE", Form::Branch2},
    {6, "BLEZ", Form::Branch1},   {7, "BGTZ", Form::Branch1},      {8, "ADDI", Form::Immediate},
    {9, "ADDIU", Form::Immediate}, {10, "SLTI", Form::Immediate},  {11, "SLTIU", Form::Immediate},
    {12, "ANDI", Form::Immediate}, {13, "ORI", Form::Immediate},   {14, "XORI", Form::Immediate},
    {15, "LUI", Form::LoadUpper}, {16, nullptr, Form::Cop0},       {18, nullptr, Form::Cop2},
    {32, "LB", Form::Memory},     {33, "LH", Form::Memory},        {34, "LWL", Form::Memory},
    {35, "LW", Form::Memory},     {36, "LBU", Form::Memory},       {37, "LHU", Form::Memory},
    {38, "LWR", Form::Memory},    {40, "SB", Form::Memory},        {41, "SH", Form::Memory},
    {42, "SWL", Form::Memory},    {43, "SW", Form::Memory},        {46, "SWR", Form::Memory},
    {50, "LWC2", Form::Memory},   {58, "SWC2", Form::Memory},
};
constexpr Entry kSpecialEntries[] = {
    {0, "SLL", Form::Shift0},      {2, "SRL", Form::ShiftConst},  {3, "SRA", Form::ShiftConst},
    {4, "SLLV", Form::ShiftReg},   {6, "SRLV", Form::ShiftReg},   {7, "SRAV", Form::ShiftReg},
    {8, "JR", Form::JumpReg},      {9, "JALR", Form::JumpLinkReg}, {12, "SYSCALL", Form::None},
    {13, "BREAK", Form::None},     {16, "MFHI", Form::FromHi},    {17, "MTHI", Form::ToHi},
    {18, "MFLO", Form::FromLo},    {19, "MTLO", Form::ToLo},      {24, "MULT", Form::MulDiv},
    {25, "MULTU", Form::MulDiv},   {26, "DIV", Form::MulDiv},     {27, "DIVU", Form::MulDiv},
    {32, "ADD", Form::Three},      {33, "ADDU", Form::Three},     {34, "SUB", Form::Three},
    {35, "SUBU", Form::Three},     {36, "AND", Form::Three},      {37, "OR", Form::Three},
    {38, "XOR", Form::Three},      {39, "NOR", Form::Three},      {42, "SLT", Form::Three},
    {43, "SLTU", Form::Three},
};
constexpr Entry kRegImmEntries[] = {
    {0, "BLTZ", Form::Branch1}, {1, "BGEZ", Form::Branch1}, {16, "BLTZAL", Form::Branch1}, {17, "BGEZAL", Form::Branch1},
};
// Indexed by bits 21 to 25 of the word, not by the low six bits as the Special table is, so RFE is
// found by the value 16 in that field.
constexpr Entry kCop0Entries[] = {
    {0, "MFC0", Form::Cop0Read}, {2, "CFC0", Form::Cop0Read}, {4, "MTC0", Form::Cop0Write},
    {6, "CTC0", Form::Cop0Write}, {16, "RFE", Form::None},
};
// Indexed by the low six bits. Slot 0 is a link: the register transfers share that value and are
// told apart by bits 21 to 25 in the next table.
constexpr Entry kCop2Entries[] = {
    {0, nullptr, Form::Cop2Transfer}, {1, "RTPS", Form::None},   {6, "NCLIP", Form::None}, {12, "OP", Form::None},
    {16, "DPCS", Form::None},  {17, "INTPL", Form::None}, {18, "MVMVA", Form::None}, {19, "NCDS", Form::None},
    {20, "CDP", Form::None},   {22, "NCDT", Form::None},  {27, "NCCS", Form::None},  {28, "CC", Form::None},
    {30, "NCS", Form::None},   {32, "NCT", Form::None},   {40, "SQR", Form::None},   {41, "DCPL", Form::None},
    {42, "DPCT", Form::None},  {45, "AVSZ3", Form::None}, {46, "AVSZ4", Form::None}, {48, "RTPT", Form::None},
    {61, "GPF", Form::None},   {62, "GPL", Form::None},   {63, "NCCT", Form::None},
};
// The two writes to the coprocessor have the form None, so their lines carry the mnemonic and no
// operands.
constexpr Entry kCop2TransferEntries[] = {
    {0, "MFC2", Form::Cop2Read}, {2, "CFC2", Form::Cop2Read}, {4, "MTC2", Form::None}, {6, "CTC2", Form::None},
};

constexpr Table<64> kMain = table<64>(kMainEntries);
constexpr Table<64> kSpecial = table<64>(kSpecialEntries);
constexpr Table<32> kRegImm = table<32>(kRegImmEntries);
constexpr Table<32> kCop0 = table<32>(kCop0Entries);
constexpr Table<64> kCop2 = table<64>(kCop2Entries);
constexpr Table<32> kCop2Transfer = table<32>(kCop2TransferEntries);

constexpr const char* kGprNames[32] = {"r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                       "t3", "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                       "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
constexpr const char* kCop0Names[32] = {
    "Index",    "Random",   "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired",  "*Check me*",
    "BadVAddr", "Count",    "EntryHi",  "Compare",  "Status",  "Cause",    "ExceptPC", "PRevID",
    "Config",   "LLAddr",   "WatchLo",  "WatchHi",  "XContext", "*RES*",   "*RES*",  "*RES*",
    "*RES*",    "*RES* ",   "PErr",     "CacheErr", "TagLo",   "TagHi",    "ErrorEPC", "*RES*"};

// The one line, appended to within its bounds.
class Line {
public:
    // vsnprintf returns the length it wanted, not what it wrote, so the sum is clamped. With 1,000
    // characters held and 50 more wanted, 23 fit before the terminator and length_ becomes 1,023;
    // from then on the first test turns each append into a no-op. A negative result leaves the
    // length unchanged.
    void append(const char* format, ...) {
        if (length_ >= sizeof(text_) - 1) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(text_ + length_, sizeof(text_) - length_, format, ap);
        va_end(ap);
        if (n > 0) length_ = std::min(sizeof(text_) - 1, length_ + static_cast<size_t>(n));
    }
    void start() {
        length_ = 0;
        text_[0] = 0;
    }
    const char* text() const { return text_; }

private:
    char text_[1024] = {};
    size_t length_ = 0;
};

Line g_line;

// Prints the value before the name. r indexes both arrays unchecked, so callers pass a field
// already masked to five bits.
void reg(u32 r) {
    g_line.append(" %8.8x (%s),", iopRegs.gpr[r], kGprNames[r]);
}

// Follows link rows until one describes an instruction. For 0x03E00008 the top six bits are 0,
// which links to kSpecial, and the low six bits are 8, which gives JR. The loop ends because links
// only lead onward, from kMain to a second table and from kCop2 to kCop2Transfer. Each mask
// matches its table's size, so no lookup can leave its table.
const Row& row_of(u32 word) {
    const Row* row = &kMain[word >> 26];
    for (;;) {
        switch (row->form) {
        case Form::Special: row = &kSpecial[word & 0x3F]; continue;
        case Form::RegImm: row = &kRegImm[(word >> 16) & 0x1F]; continue;
        case Form::Cop0: row = &kCop0[(word >> 21) & 0x1F]; continue;
        case Form::Cop2: row = &kCop2[word & 0x3F]; continue;
        case Form::Cop2Transfer: row = &kCop2Transfer[(word >> 21) & 0x1F]; continue;
        default: return *row;
        }
    }
}

} // namespace

const char* R3000TraceFormat(u32 word, u32 address) {
    const u32 rs = (word >> 21) & 0x1F, rt = (word >> 16) & 0x1F, rd = (word >> 11) & 0x1F, sa = (word >> 6) & 0x1F;
    const u32 imm = word & 0xFFFF;
    const Row& row = row_of(word);
    g_line.start();
    g_line.append("%8.8x %8.8x:", address, word);
    // Has to come before row.name is used, because an unfilled row has a null name.
    if (row.form == Form::Bad) {
        g_line.append(" %-7s,", "*** Bad OP ***");
        return g_line.text();
    }
    // The word 0 decodes as SLL with all fields zero; testing the whole word keeps other SLL
    // encodings printing as shifts.
    if (row.form == Form::Shift0 && word == 0) {
        g_line.append(" %-7s,", "NOP");
        return g_line.text();
    }
    g_line.append(" %-7s,", row.name);
    // The offset is counted in words from the instruction after the branch and is signed. At
    // 0x1000 an immediate of 0xFFFE is -2, so the target is 0x1004 - 8 = 0xFFC. The unsigned
    // addition lets negative offsets wrap correctly. It is worked out for each form but printed
    // only for the branches.
    const u32 branch = address + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s16>(imm))) << 2);
    switch (row.form) {
    case Form::Shift0:
    case Form::ShiftConst:
        reg(rd);
        reg(rt);
        g_line.append(" %2.2x (%d),", sa, static_cast<int>(sa));
        break;
    // The register holding the shift amount comes last, where the constant shifts print theirs.
    case Form::ShiftReg:
        reg(rd);
        reg(rt);
        reg(rs);
        break;
    case Form::JumpReg: reg(rs); break;
    case Form::JumpLinkReg:
        reg(rs);
        reg(rd);
        break;
    case Form::FromHi:
        reg(rd);
        g_line.append(" %8.8x (%s),", iopRegs.hi, "hi");
        break;
    case Form::FromLo:
        reg(rd);
        g_line.append(" %8.8x (%s),", iopRegs.lo, "lo");
        break;
    case Form::ToHi:
        g_line.append(" %8.8x (%s),", iopRegs.hi, "hi");
        reg(rs);
        break;
    case Form::ToLo:
        g_line.append(" %8.8x (%s),", iopRegs.lo, "lo");
        reg(rs);
        break;
    case Form::MulDiv:
        reg(rs);
        reg(rt);
        break;
    case Form::Three:
        reg(rd);
        reg(rs);
        reg(rt);
        break;
    case Form::Branch1:
        reg(rs);
        g_line.append(" %8.8x,", branch);
        break;
    case Form::Branch2:
        reg(rs);
        reg(rt);
        g_line.append(" %8.8x,", branch);
        break;
    case Form::Jump:
    case Form::JumpLink:
        // The 26-bit field is a word index within the 256 MB region of the address: at 0x80001000
        // a field of 0x400 gives 0x80000000 | 0x1000 = 0x80001000.
        g_line.append(" %8.8x,", (address & 0xF0000000) | ((word & 0x3FFFFFF) << 2));
        if (row.form == Form::JumpLink) g_line.append(" %8.8x (%s),", iopRegs.gpr[31], "ra");
        break;
    case Form::Immediate:
        reg(rt);
        reg(rs);
        // The immediate is shown zero-extended in both notations, so 0xFFFF reads "ffff (65535)".
        g_line.append(" %4.4x (%d),", imm, static_cast<int>(imm));
        break;
    case Form::LoadUpper:
        reg(rt);
        g_line.append(" %4.4x (%d),", imm, static_cast<int>(imm));
        break;
    case Form::Memory:
        reg(rt);
        // Prints the offset and the base register apart; the sum of the two, the address accessed,
        // is not shown.
        g_line.append(" %4.4x (%8.8x (%s)),", imm, iopRegs.gpr[rs], kGprNames[rs]);
        break;
    case Form::Cop0Read:
        reg(rt);
        g_line.append(" %8.8x (%s),", iopRegs.cop0[rd], kCop0Names[rd]);
        break;
    // Destination first, as in the other forms: here that is the coprocessor register, so the
    // order is the reverse of a read.
    case Form::Cop0Write:
        g_line.append(" %8.8x (%s),", iopRegs.cop0[rd], kCop0Names[rd]);
        reg(rt);
        break;
    case Form::Cop2Read: reg(rt); break;
    // Reached by the form None, whose line ends after the mnemonic.
    default: break;
    }
    return g_line.text();
}
