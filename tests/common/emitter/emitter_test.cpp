// Every case is emitted at the same fixed code address, its bytes compared with the encoding rules and
// then read back by an outside disassembler.

#include "emitter_test_support.h"
#include "tests/common/test_support.h"

#include "common/Assertions.h"
#include "common/CrashHandler.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

using namespace x86;

namespace {

// Turns a number into a pointer for use as an operand or branch target. The table encodes such
// addresses without executing the result, so even a value like 100 will do.
const void* At(u64 address) {
    return reinterpret_cast<const void*>(address);
}
// The width is in bytes and selects the operand size: storing 5 to Mem(RAX, 0, 2) gives a 66
// prefix and a two-byte immediate, while width 8 adds the REX.W prefix 48. The displacement is 64
// bits wide so that a value too large for the instruction can reach the emitter's own range check.
IndirectOperand Mem(EmitterRegister r, s64 d, s32 width) {
    return MakeMemory(MakeRegDispOperand(r, d), width);
}
// How the address is encoded depends on the write pointer and the base in force, so the rows call
// this inside their lambdas, after EmitCase has set both. The address itself matters too: a MOVDQU
// load from the 16-byte aligned near address comes out as the shorter MOVAPS, while one from
// [rax], whose alignment is unknown, stays unaligned.
IndirectOperand Abs(u64 address, s32 width) {
    return MakeAbsoluteOperand(At(address), width);
}

// Selects the SIMD encoding of a row. In the VEX rows the two-byte prefix C5 can extend the reg
// field and the extra source but not the r/m field, which decides some operand orders. VADDPS of
// XMM2 and XMM9 swaps its sources so that XMM9 becomes the extra source, and a VMOVAPS from XMM9
// uses the store opcode 29, which puts XMM9 in the reg field. VPSHUFB cannot swap, so XMM8 costs
// it the three-byte prefix C4.
enum Mode : u8 { Legacy, Vex };

// One row of the table, filled in by position. The last three fields have defaults, so a row that
// needs another convention must also spell out the mode and the base before it, as in "Legacy, 0,
// CallingConvention::Win64".
struct Case {
    const char* name;
    // Deferred so that it runs after EmitCase has set the emitter's state. Both table tests run
    // it, so a row must give the same bytes when it is emitted again.
    std::function<void()> emit;
    // Lowercase hex pairs separated by single spaces, to match HexBytes. It is empty where the
    // emitter should write nothing, as for a move of RAX to itself or a shift by 0. Multi-byte
    // fields are little-endian: 0x1234 appears as 34 12.
    const char* bytes;
    // Instructions are joined by "; " and numbers are decimal, so displacement 0x100 reads 256.
    // Immediates are shown signed at operand size: 200 in a byte compare reads -56, which is 200 -
    // 256. Some names differ from the emitted call, because the emitter may choose a shorter
    // equivalent, such as "xor eax, eax" for a move of 0.
    const char* disassembly;
    // The rows with rounding in the instruction leave this at Legacy: EmitScalarRounded produces
    // the EVEX prefix 62 with VEX switched off. VZEROUPPER likewise has its VEX form in either
    // mode.
    Mode mode = Legacy;
    // The address RBX is taken to hold; 0 becomes a null base, and then no operand goes through
    // RBX. With the far address as base, offset 100 fits a signed byte and takes one displacement
    // byte, while 200 exceeds 127 and takes four. Loading an address into RBX itself does not use
    // the base but carries all 64 bits as an immediate.
    u64 base = 0;
    // A fixed default rather than the host's convention keeps the expected bytes the same on each
    // platform. For Win64 the order of the argument moves matters: when the second argument sits
    // in RCX, it is copied to RDX before RCX is overwritten. When the two arguments sit in each
    // other's registers, no order of plain moves works, so one value is kept on the stack with a
    // push and a pop.
    CallingConvention convention = CallingConvention::SysV;
};

// A call target 256 bytes after the start of the code. Relative displacements count from the end
// of the instruction: a lone 5-byte call gets 256 - 5 = 251, and one that follows two 3-byte moves
// gets 256 - 11 = 245. The same rule sets the limit of the short jumps: a JE to 129 bytes on is 2
// bytes long and stores 127, the largest signed byte, while 130 bytes on needs the 6-byte form,
// which stores 124.
const u64 kFunc = kCodeAddress + 0x100;

// The constant rows show the shortest form being chosen: 0xFFFFFFFF fits a 32-bit move, which
// clears the upper half, -1 uses a sign-extended immediate, and 2^32 needs all eight bytes. XOR,
// ADD and SHL change the processor flags, so a caller that needs the flags passes true: a zero
// then becomes a real MOV, and [rcx + 8] stays one LEA instead of a move and an add.
const std::vector<Case>& Cases() {
    // Built on the first call and then shared by both table tests. Some address forms are forced
    // by the instruction format. A base of RSP or R12 needs a SIB byte, and a base of RBP or R13
    // needs a displacement even if it is 0, hence the trailing 00. RSP cannot be an index, so [rax
    // + rsp] is exchanged. RIP displacements count from the end of the instruction, immediate
    // included: 65536 - 6 = 65530 for the load, 65536 - 10 = 65526 for the store with four
    // immediate bytes.
    static const std::vector<Case> cases = {
        // immediates into registers
        {"mov rax, 0", [] { EmitMovRegImm(RAX, 0, false); }, "31 c0", "xor eax, eax"},
        {"mov rax, 0 keeping flags", [] { EmitMovRegImm(RAX, 0, true); }, "b8 00 00 00 00", "mov eax, 0"},
        {"mov rax, -1", [] { EmitMovRegImm(RAX, -1); }, "48 c7 c0 ff ff ff ff", "mov rax, -1"},
        {"mov rax, 0xffffffff", [] { EmitMovRegImm(RAX, 0xFFFFFFFFll); }, "b8 ff ff ff ff", "mov eax, 4294967295"},
        {"mov rax, 2^32", [] { EmitMovRegImm64(RAX, 1ll << 32); }, "48 b8 00 00 00 00 01 00 00 00",
         "movabs rax, 4294967296"},
        {"mov r9d, 5", [] { EmitMovRegImm(R9D, 5); }, "41 b9 05 00 00 00", "mov r9d, 5"},
        {"mov ax, imm16", [] { EmitMovRegImm(AX, 0x1234); }, "66 b8 34 12", "mov ax, 4660"},
        {"mov sil, 7", [] { EmitMovRegImm(SIL, 7); }, "40 b6 07", "mov sil, 7"},
        {"mov ah, 7", [] { EmitMovRegImm(AH, 7); }, "b4 07", "mov ah, 7"},
        // register moves
        {"mov rax, rax", [] { EmitMovRegReg(RAX, RAX); }, "", ""},
        {"mov rax, rcx", [] { EmitMovRegReg(RAX, RCX); }, "48 89 c8", "mov rax, rcx"},
        {"mov r8d, eax", [] { EmitMovRegReg(R8D, EAX); }, "41 89 c0", "mov r8d, eax"},
        {"mov dil, al", [] { EmitMovRegReg(DIL, AL); }, "40 88 c7", "mov dil, al"},
        {"mov bh, al", [] { EmitMovRegReg(BH, AL); }, "88 c7", "mov bh, al"},
        // memory forms and displacements
        {"[rsp]", [] { EmitMovLoad(EAX, Mem(RSP, 0, 4)); }, "8b 04 24", "mov eax, dword ptr [rsp]"},
        {"[rbp]", [] { EmitMovLoad(EAX, Mem(RBP, 0, 4)); }, "8b 45 00", "mov eax, dword ptr [rbp]"},
        {"[r13]", [] { EmitMovLoad(EAX, Mem(R13, 0, 4)); }, "41 8b 45 00", "mov eax, dword ptr [r13]"},
        {"[r12]", [] { EmitMovLoad(EAX, Mem(R12, 0, 4)); }, "41 8b 04 24", "mov eax, dword ptr [r12]"},
        {"[rcx + 8]", [] { EmitMovLoad(RAX, Mem(RCX, 8, 8)); }, "48 8b 41 08", "mov rax, qword ptr [rcx + 8]"},
        {"[rcx + 0x100]", [] { EmitMovLoad(RAX, Mem(RCX, 0x100, 8)); }, "48 8b 81 00 01 00 00",
         "mov rax, qword ptr [rcx + 256]"},
        {"[rcx + rdx*4 + 16]", [] { EmitMovLoad(EAX, MakeMemory(MakeIndirectOperand(RCX, RDX, 4, 16), 4)); },
         "8b 44 91 10", "mov eax, dword ptr [rcx + 4*rdx + 16]"},
        {"[rdx*8]", [] { EmitMovLoad(EAX, MakeMemory(MakeScaledIndexOperand(RDX, 8), 4)); },
         "8b 04 d5 00 00 00 00", "mov eax, dword ptr [8*rdx]"},
        {"[rax*3]", [] { EmitMovLoad(EAX, MakeMemory(MakeScaledIndexOperand(RAX, 3), 4)); }, "8b 04 40",
         "mov eax, dword ptr [rax + 2*rax]"},
        {"[r12 + r13*2]", [] { EmitMovLoad(EAX, MakeMemory(MakeIndirectOperand(R12, R13, 2, 0), 4)); },
         "43 8b 04 6c", "mov eax, dword ptr [r12 + 2*r13]"},
        {"[rbp + rcx]", [] { EmitMovLoad(EAX, MakeMemory(MakeBaseIndexOperand(RBP, RCX), 4)); }, "8b 44 0d 00",
         "mov eax, dword ptr [rbp + rcx]"},
        {"[rsp + rax] exchanged", [] { EmitMovLoad(EAX, MakeMemory(MakeBaseIndexOperand(RAX, RSP), 4)); },
         "8b 04 04", "mov eax, dword ptr [rsp + rax]"},
        {"[rax] + rax + rax", [] {
             // Adding the same register twice folds into index RAX with factor 2 and no base. A
             // SIB byte without a base always brings a 32-bit displacement, hence the four zero
             // bytes; the [rdx*8] row has them for the same reason.
             AddressExpression e = AddressAddRegister(AddressAddRegister({}, RAX), RAX);
             EmitMovLoad(EAX, MakeMemory(e, 4));
         },
         "8b 04 45 00 00 00 00", "mov eax, dword ptr [2*rax]"},
        {"store cl", [] { EmitMovStore(Mem(RAX, 0, 1), CL); }, "88 08", "mov byte ptr [rax], cl"},
        {"store sil", [] { EmitMovStore(Mem(RAX, 0, 1), SIL); }, "40 88 30", "mov byte ptr [rax], sil"},
        {"store r9 to [r10 + 8]", [] { EmitMovStore(Mem(R10, 8, 8), R9); }, "4d 89 4a 08",
         "mov qword ptr [r10 + 8], r9"},
        {"mov dword [rax], 5", [] { EmitMovMemImm(Mem(RAX, 0, 4), 5); }, "c7 00 05 00 00 00",
         "mov dword ptr [rax], 5"},
        {"mov qword [rax], -1", [] { EmitMovMemImm(Mem(RAX, 0, 8), -1); }, "48 c7 00 ff ff ff ff",
         "mov qword ptr [rax], -1"},
        {"mov word [rax], 5", [] { EmitMovMemImm(Mem(RAX, 0, 2), 5); }, "66 c7 00 05 00", "mov word ptr [rax], 5"},
        {"mov byte [rax], 5", [] { EmitMovMemImm(Mem(RAX, 0, 1), 5); }, "c6 00 05", "mov byte ptr [rax], 5"},
        // absolute operands: RBX disp8, RIP, RBX disp32, 32-bit absolute
        {"base + 100", [] { EmitMovLoad(EAX, Abs(kFarAddress + 100, 4)); }, "8b 43 64",
         "mov eax, dword ptr [rbx + 100]", Legacy, kFarAddress},
        {"near data through rip", [] { EmitMovLoad(EAX, Abs(kNearAddress, 4)); }, "8b 05 fa ff 00 00",
         "mov eax, dword ptr [rip + 65530]", Legacy, kFarAddress},
        {"base + 200", [] { EmitMovLoad(EAX, Abs(kFarAddress + 200, 4)); }, "8b 83 c8 00 00 00",
         "mov eax, dword ptr [rbx + 200]", Legacy, kFarAddress},
        {"low absolute", [] { EmitMovLoad(EAX, Abs(kLowAddress, 4)); }, "8b 04 25 00 00 00 30",
         "mov eax, dword ptr [805306368]"},
        {"rip with an immediate behind", [] { EmitMovMemImm(Abs(kNearAddress, 4), 1); },
         "c7 05 f6 ff 00 00 01 00 00 00", "mov dword ptr [rip + 65526], 1"},
        // ALU
        {"add eax, 1", [] { EmitAluRegImm(ADD, EAX, 1); }, "83 c0 01", "add eax, 1"},
        {"add eax, 1000", [] { EmitAluRegImm(ADD, EAX, 1000); }, "05 e8 03 00 00", "add eax, 1000"},
        {"add al, 1", [] { EmitAluRegImm(ADD, AL, 1); }, "04 01", "add al, 1"},
        {"sub rcx, 1000", [] { EmitAluRegImm(SUB, RCX, 1000); }, "48 81 e9 e8 03 00 00", "sub rcx, 1000"},
        {"cmp r10b, 200", [] { EmitAluRegImm(CMP, R10B, 200); }, "41 80 fa c8", "cmp r10b, -56"},
        {"and ax, 0x1234", [] { EmitAluRegImm(AND, AX, 0x1234); }, "66 25 34 12", "and ax, 4660"},
        {"xor r9, rax", [] { EmitAluRegReg(XOR, R9, RAX); }, "49 31 c1", "xor r9, rax"},
        {"add [rdi + 4], esi", [] { EmitAluMemReg(ADD, Mem(RDI, 4, 4), ESI); }, "01 77 04",
         "add dword ptr [rdi + 4], esi"},
        {"sub edx, [rsi]", [] { EmitAluRegMem(SUB, EDX, Mem(RSI, 0, 4)); }, "2b 16", "sub edx, dword ptr [rsi]"},
        {"cmp dword [rax], 5", [] { EmitAluMemImm(CMP, Mem(RAX, 0, 4), 5); }, "83 38 05", "cmp dword ptr [rax], 5"},
        {"or byte [rax], 0x80", [] { EmitAluMemImm(OR, Mem(RAX, 0, 1), 0x80); }, "80 08 80",
         "or byte ptr [rax], -128"},
        {"add dword [rax], 1000", [] { EmitAluMemImm(ADD, Mem(RAX, 0, 4), 1000); }, "81 00 e8 03 00 00",
         "add dword ptr [rax], 1000"},
        {"add word [rax], 1000", [] { EmitAluMemImm(ADD, Mem(RAX, 0, 2), 1000); }, "66 81 00 e8 03",
         "add word ptr [rax], 1000"},
        // shifts, group 3, test, inc/dec
        {"shl eax, 0", [] { EmitShiftRegImm(SHL, EAX, 0); }, "", ""},
        {"shl eax, 1", [] { EmitShiftRegImm(SHL, EAX, 1); }, "d1 e0", "shl eax"},
        {"sar rdx, 5", [] { EmitShiftRegImm(SAR, RDX, 5); }, "48 c1 fa 05", "sar rdx, 5"},
        {"shr r8d, cl", [] { EmitShiftRegCL(SHR, R8D); }, "41 d3 e8", "shr r8d, cl"},
        {"neg rax", [] { EmitGroup3Reg(NEG, RAX); }, "48 f7 d8", "neg rax"},
        {"not cl", [] { EmitGroup3Reg(NOT, CL); }, "f6 d1", "not cl"},
        {"mul edx", [] { EmitGroup3Reg(MUL, EDX); }, "f7 e2", "mul edx"},
        {"idiv dword [rcx]", [] { EmitGroup3Mem(IDIV, Mem(RCX, 0, 4)); }, "f7 39", "idiv dword ptr [rcx]"},
        {"test eax, ecx", [] { EmitTestRegReg(EAX, ECX); }, "85 c8", "test eax, ecx"},
        {"test eax, 0x100", [] { EmitTestRegImm(EAX, 0x100); }, "a9 00 01 00 00", "test eax, 256"},
        {"test ecx, 1", [] { EmitTestRegImm(ECX, 1); }, "f7 c1 01 00 00 00", "test ecx, 1"},
        {"test al, 1", [] { EmitTestRegImm(AL, 1); }, "a8 01", "test al, 1"},
        {"test byte [rax], 1", [] { EmitTestMemImm(Mem(RAX, 0, 1), 1); }, "f6 00 01", "test byte ptr [rax], 1"},
        {"inc eax", [] { EmitIncDecReg(INC, EAX); }, "ff c0", "inc eax"},
        {"dec bl", [] { EmitIncDecReg(DEC, BL); }, "fe cb", "dec bl"},
        {"inc r15", [] { EmitIncDecReg(INC, R15); }, "49 ff c7", "inc r15"},
        // conditional moves, sets, extensions, scans
        {"cmove eax, ecx", [] { EmitCMOVccRegReg(CondE, EAX, ECX); }, "0f 44 c1", "cmove eax, ecx"},
        {"cmovl rax, [rdx]", [] { EmitCMOVccLoad(CondL, RAX, Mem(RDX, 0, 8)); }, "48 0f 4c 02",
         "cmovl rax, qword ptr [rdx]"},
        {"setne al", [] { EmitSETcc(CondNE, AL); }, "0f 95 c0", "setne al"},
        {"setg sil", [] { EmitSETcc(CondG, SIL); }, "40 0f 9f c6", "setg sil"},
        {"setb r9b", [] { EmitSETcc(CondB, R9B); }, "41 0f 92 c1", "setb r9b"},
        {"movzx eax, cl", [] { EmitMovExtend8RegReg(MOVZX, EAX, CL); }, "0f b6 c1", "movzx eax, cl"},
        {"movsx rax, dil", [] { EmitMovExtend8RegReg(MOVSX, RAX, DIL); }, "48 0f be c7", "movsx rax, dil"},
        {"movzx eax, cx", [] { EmitMovExtend16RegReg(MOVZX, EAX, CX); }, "0f b7 c1", "movzx eax, cx"},
        {"movsx eax, word [rax]", [] { EmitMovExtend16Load(MOVSX, EAX, Mem(RAX, 0, 2)); }, "0f bf 00",
         "movsx eax, word ptr [rax]"},
        {"movsxd rax, ecx", [] { EmitMOVSXDRegReg(RAX, ECX); }, "48 63 c1", "movsxd rax, ecx"},
        {"movsxd r8, [rax]", [] { EmitMOVSXDLoad(R8, Mem(RAX, 0, 4)); }, "4c 63 00", "movsxd r8, dword ptr [rax]"},
        {"bsr eax, ecx", [] { EmitBitScanRegReg(BSR, EAX, ECX); }, "0f bd c1", "bsr eax, ecx"},
        {"push r12; pop rbp; push rax", [] {
             // PUSH and POP work on 64 bits without a REX.W prefix; the 41 here is there just to
             // reach R12.
             EmitPushReg(R12);
             EmitPopReg(RBP);
             // There is no 32-bit push in 64-bit mode, so EAX yields the single byte 50, which is
             // push rax.
             EmitPushReg(EAX);
         },
         "41 54 5d 50", "push r12; pop rbp; push rax"},
        {"ret cdq cdqe nop", [] {
             EmitRet();
             EmitCdq();
             // CDQE needs the 48 prefix; the bare opcode 98 would sign-extend AX into EAX instead.
             EmitCdqe();
             EmitNop();
         },
         "c3 99 48 98 90", "ret; cdq; cdqe; nop"},
        // LEA: the cheapest form
        {"lea of an absolute", [] { EmitLea(EAX, MakeAbsoluteAddress(At(100))); }, "b8 64 00 00 00", "mov eax, 100"},
        {"lea rax, [rcx]", [] { EmitLea(RAX, MakeRegDispOperand(RCX, 0)); }, "48 89 c8", "mov rax, rcx"},
        {"lea rax, [rcx + 8]", [] { EmitLea(RAX, MakeRegDispOperand(RCX, 8)); }, "48 89 c8 48 83 c0 08",
         "mov rax, rcx; add rax, 8"},
        {"lea rax, [rcx + 8] keeping flags", [] { EmitLea(RAX, MakeRegDispOperand(RCX, 8), true); }, "48 8d 41 08",
         "lea rax, [rcx + 8]"},
        {"lea rax, [rcx*4]", [] { EmitLea(RAX, MakeScaledIndexOperand(RCX, 4)); }, "48 89 c8 48 c1 e0 02",
         "mov rax, rcx; shl rax, 2"},
        {"lea rax, [rcx*4 + 8]", [] { EmitLea(RAX, MakeIndirectOperand({}, RCX, 4, 8)); },
         "48 8d 04 8d 08 00 00 00", "lea rax, [4*rcx + 8]"},
        {"lea rax, [rsp + 16]", [] { EmitLea(RAX, MakeRegDispOperand(RSP, 16)); }, "48 89 e0 48 83 c0 10",
         "mov rax, rsp; add rax, 16"},
        {"lea rax, [rsp + 16] keeping flags", [] { EmitLea(RAX, MakeRegDispOperand(RSP, 16), true); },
         "48 8d 44 24 10", "lea rax, [rsp + 16]"},
        {"lea rax, [rcx + rdx]", [] { EmitLea(RAX, MakeBaseIndexOperand(RCX, RDX)); }, "48 89 c8 48 01 d0",
         "mov rax, rcx; add rax, rdx"},
        {"lea rdx, [rcx + rdx]", [] { EmitLea(RDX, MakeBaseIndexOperand(RCX, RDX)); }, "48 8d 14 11",
         "lea rdx, [rcx + rdx]"},
        {"lea eax, [rax*5]", [] { EmitLea(EAX, MakeScaledIndexOperand(RAX, 5)); }, "8d 04 80",
         "lea eax, [rax + 4*rax]"},
        {"load near address", [] { EmitLoadAddress(RAX, At(kNearAddress)); }, "48 8d 05 f9 ff 00 00",
         "lea rax, [rip + 65529]"},
        {"load address through the base", [] { EmitLoadAddress(RCX, At(kFarAddress + 0x40)); }, "48 8d 4b 40",
         "lea rcx, [rbx + 64]", Legacy, kFarAddress},
        {"rbx never from itself", [] { EmitLoadAddress(RBX, At(kFarAddress + 0x40)); },
         "48 bb 40 00 00 00 00 30 00 00", "movabs rbx, 52776558133312", Legacy, kFarAddress},
        {"store imm32 to a pointer", [] { EmitStoreImmToPointer(At(kNearAddress), RAX, 5); },
         "48 c7 05 f5 ff 00 00 05 00 00 00", "mov qword ptr [rip + 65525], 5"},
        {"store imm64 to a pointer", [] { EmitStoreImmToPointer(At(kNearAddress), RAX, 1ll << 40); },
         "48 b8 00 00 00 00 00 01 00 00 48 89 05 ef ff 00 00",
         "movabs rax, 1099511627776; mov qword ptr [rip + 65519], rax"},
        // branches
        {"call rax", [] { EmitIndirectBranchReg(CALL, RAX); }, "ff d0", "call rax"},
        {"jmp r11", [] { EmitIndirectBranchReg(JMP, R11); }, "41 ff e3", "jmp r11"},
        {"call [rax + 8]", [] { EmitIndirectBranchMem(CALL, Mem(RAX, 8, 8)); }, "ff 50 08",
         "call qword ptr [rax + 8]"},
        {"jmp short", [] { EmitBranchRel(JMP, At(kCodeAddress + 0x50)); }, "eb 4e", "jmp 78"},
        {"jmp near", [] { EmitBranchRel(JMP, At(kCodeAddress + 0x1000)); }, "e9 fb 0f 00 00", "jmp 4091"},
        {"call rel32", [] { EmitBranchRel(CALL, At(kFunc)); }, "e8 fb 00 00 00", "call 251"},
        {"je to 129 bytes on", [] { EmitJccTo(CondE, At(kCodeAddress + 129)); }, "74 7f", "je 127"},
        {"je to 130 bytes on", [] { EmitJccTo(CondE, At(kCodeAddress + 130)); }, "0f 84 7c 00 00 00", "je 124"},
        {"jmp back", [] { EmitJccTo(Always, At(kCodeAddress - 10)); }, "eb f4", "jmp -12"},
        {"jne sliding", [] { EmitJccToConservative(CondNE, At(kCodeAddress + 100), true); }, "75 5e", "jne 94"},
        {"jne not sliding", [] { EmitJccToConservative(CondNE, At(kCodeAddress + 100), false); }, "75 62",
         "jne 98"},
        {"jl near", [] { EmitJccNear(CondL, 0x10); }, "0f 8c 10 00 00 00", "jl 16"},
        {"forward short je", [] {
             // A forward jump is written before its target is known. The call returns the place of
             // the displacement, and width 1 asks for the two-byte short form.
             u8* label = EmitForwardJump(1, CondE);
             EmitNop();
             EmitNop();
             EmitNop();
             // Fills in the distance from the end of the jump to the current write pointer, here
             // the three NOPs. The width must be the one the jump was emitted with, since it tells
             // how many bytes to patch.
             SetForwardJumpTarget(label, 1);
         },
         "74 03 90 90 90", "je 3; nop; nop; nop"},
        {"forward near jmp", [] {
             // With width 4 and the condition Always this is the five-byte E9 jump, and the one
             // NOP behind it gives displacement 1.
             u8* label = EmitForwardJump(4, Always);
             EmitNop();
             SetForwardJumpTarget(label, 4);
         },
         "e9 01 00 00 00 90", "jmp 1; nop"},
        {"jne short placeholder", [] {
             // Returns the address of the displacement byte, which has to be kept until the target
             // is reached.
             u8* place = EmitJneShort();
             EmitNop();
             // The target is wherever the write pointer stands now, so this call must come right
             // before the code to be jumped to.
             SetJump8Target(place);
         },
         "75 01 90", "jne 1; nop"},
        {"je near placeholder", [] { SetJump32Target(EmitJeNear()); }, "0f 84 00 00 00 00", "je 0"},
        {"align the target", [] { AlignAndSetJump32Target(EmitJmpNear()); },
         "e9 0b 00 00 00 90 90 90 90 90 90 90 90 90 90 90", "jmp 11; nop; nop; nop; nop; nop; nop; nop; nop; nop; "
                                                            "nop; nop"},
        {"already aligned", [] {
             // Eleven NOPs and the 5-byte jump end exactly on a 16-byte boundary, so no padding
             // follows and the displacement is 0. In the row before, the jump ends at offset 5, so
             // 11 NOPs are added and the displacement is 11.
             for (int i = 0; i < 11; i++) EmitNop();
             AlignAndSetJump32Target(EmitJmpNear());
         },
         "90 90 90 90 90 90 90 90 90 90 90 e9 00 00 00 00",
         "nop; nop; nop; nop; nop; nop; nop; nop; nop; nop; nop; jmp 0"},
        // calls with arguments under both conventions
        {"win64 call rax, r8", [] { EmitCallRegArgs(At(kFunc), RAX, R8); }, "48 89 c1 4c 89 c2 e8 f5 00 00 00",
         "mov rcx, rax; mov rdx, r8; call 245", Legacy, 0, CallingConvention::Win64},
        {"win64 swapped arguments", [] { EmitCallRegArgs(At(kFunc), RDX, RCX); }, "52 48 89 ca 59 e8 f6 00 00 00",
         "push rdx; mov rdx, rcx; pop rcx; call 246", Legacy, 0, CallingConvention::Win64},
        {"win64 second in rcx", [] { EmitCallRegArgs(At(kFunc), RAX, RCX); }, "48 89 ca 48 89 c1 e8 f5 00 00 00",
         "mov rdx, rcx; mov rcx, rax; call 245", Legacy, 0, CallingConvention::Win64},
        {"win64 ecx stays", [] { EmitCallRegArgs(At(kFunc), ECX, EAX); }, "89 c2 e8 f9 00 00 00",
         "mov edx, eax; call 249", Legacy, 0, CallingConvention::Win64},
        {"sysv call eax, ecx", [] { EmitCallRegArgs(At(kFunc), EAX, ECX); }, "89 c7 89 ce e8 f7 00 00 00",
         "mov edi, eax; mov esi, ecx; call 247"},
        {"win64 two immediates", [] { EmitCallImmArgs(At(kFunc), 1, 2); }, "b9 01 00 00 00 ba 02 00 00 00 e8 f1 00 00 00",
         "mov ecx, 1; mov edx, 2; call 241", Legacy, 0, CallingConvention::Win64},
        {"sysv memory argument", [] { EmitCallMemArg(At(kFunc), Mem(RAX, 4, 4)); }, "8b 78 04 e8 f8 00 00 00",
         "mov edi, dword ptr [rax + 4]; call 248"},
        {"far call", [] { EmitCallRegArgs(At(kFarAddress)); }, "48 b8 00 00 00 00 00 30 00 00 ff d0",
         "movabs rax, 52776558133248; call rax"},
        // SIMD, legacy forms
        {"paddd xmm1, xmm2, xmm1", [] { EmitSimdOp3(PADDD, XMM1, XMM2, XMM1); }, "66 0f fe ca", "paddd xmm1, xmm2"},
        {"psubd xmm1, xmm2, xmm3", [] { EmitSimdOp3(PSUBD, XMM1, XMM2, XMM3); }, "66 0f 6f ca 66 0f fa cb",
         "movdqa xmm1, xmm2; psubd xmm1, xmm3"},
        {"movdqu load from [rax]", [] { EmitSimdLoad(MOVDQU, XMM0, Mem(RAX, 0, 16)); }, "0f 10 00",
         "movups xmm0, xmmword ptr [rax]"},
        {"movdqu load from an aligned absolute", [] { EmitSimdLoad(MOVDQU, XMM0, Abs(kNearAddress, 16)); },
         "0f 28 05 f9 ff 00 00", "movaps xmm0, xmmword ptr [rip + 65529]"},
        {"movdqa store to [rax]", [] { EmitSimdStore(MOVDQA, Mem(RAX, 0, 16), XMM0); }, "0f 29 00",
         "movaps xmmword ptr [rax], xmm0"},
        {"movdqu store to an aligned absolute", [] { EmitSimdStore(MOVDQU, Abs(kNearAddress, 16), XMM0); },
         "66 0f 7f 05 f8 ff 00 00", "movdqa xmmword ptr [rip + 65528], xmm0"},
        {"movups store to [rax]", [] { EmitSimdStore(MOVUPS, Mem(RAX, 0, 16), XMM1); }, "0f 11 08",
         "movups xmmword ptr [rax], xmm1"},
        {"movq xmm0, rax", [] { EmitMOVQFromGpr(XMM0, RAX); }, "66 48 0f 6e c0", "movq xmm0, rax"},
        {"movd xmm0, eax", [] { EmitMOVQFromGpr(XMM0, EAX); }, "66 0f 6e c0", "movd xmm0, eax"},
        {"movss xmm1, xmm2, xmm2", [] { EmitMOVSS(XMM1, XMM2, XMM2); }, "0f 28 ca", "movaps xmm1, xmm2"},
        {"movss xmm1, xmm1, xmm1", [] { EmitMOVSS(XMM1, XMM1, XMM1); }, "", ""},
        {"movss xmm1, xmm1, xmm2", [] { EmitMOVSS(XMM1, XMM1, XMM2); }, "f3 0f 10 ca", "movss xmm1, xmm2"},
        {"psrld xmm3, 4", [] { EmitSimdShiftImm(PSRL.D, XMM3, 4); }, "66 0f 72 d3 04", "psrld xmm3, 4"},
        {"psrldq xmm3, 4", [] { EmitSimdByteShiftImm(PSRL, XMM3, 4); }, "66 0f 73 db 04", "psrldq xmm3, 4"},
        {"pslldq xmm3, 4", [] { EmitSimdByteShiftImm(PSLL, XMM3, 4); }, "66 0f 73 fb 04", "pslldq xmm3, 4"},
        {"psraw xmm9, 2", [] { EmitSimdShiftImm(PSRA.W, XMM9, 2); }, "66 41 0f 71 e1 02", "psraw xmm9, 2"},
        {"pslld xmm0 from xmm1", [] {
             // The legacy shift works in place, so a source other than the destination is first
             // copied with MOVDQA. This call writes everything but the shift count.
             EmitSIMDImplDigit(PSLL.D.imm, XMM0, XMM1, 1);
             // The count is the last byte of the instruction, so it has to follow directly, before
             // anything else is emitted.
             EmitByte(3);
         },
         "66 0f 6f c1 66 0f 72 f0 03", "movdqa xmm0, xmm1; pslld xmm0, 3"},
        {"psrlq by register", [] { EmitSimdOp2(PSRL.Q.reg, XMM2, XMM3); }, "66 0f d3 d3", "psrlq xmm2, xmm3"},
        {"pshufd", [] { EmitSimdOp2Imm(PSHUFD, XMM0, XMM1, 0x1B); }, "66 0f 70 c1 1b", "pshufd xmm0, xmm1, 27"},
        {"pshufb xmm0, xmm8", [] { EmitSimdOp2(PSHUFB, XMM0, XMM8); }, "66 41 0f 38 00 c0", "pshufb xmm0, xmm8"},
        {"cmpleps", [] { EmitCMPPS(CMPLE, XMM0, XMM0, XMM1); }, "0f c2 c1 02", "cmpleps xmm0, xmm1"},
        {"cmpeqss", [] { EmitCMPSS(CMPEQ, XMM2, XMM2, XMM3); }, "f3 0f c2 d3 00", "cmpeqss xmm2, xmm3"},
        {"shufps with a move", [] { EmitSHUFPS(XMM0, XMM1, XMM2, 0); }, "0f 28 c1 0f c6 c2 00",
         "movaps xmm0, xmm1; shufps xmm0, xmm2, 0"},
        {"insertps", [] { EmitINSERTPS(XMM0, XMM0, XMM1, 0x10); }, "66 0f 3a 21 c1 10", "insertps xmm0, xmm1, 16"},
        {"extractps to memory", [] { EmitEXTRACTPSStore(Mem(RAX, 0, 4), XMM1, 2); }, "66 0f 3a 17 08 02",
         "extractps dword ptr [rax], xmm1, 2"},
        {"pinsrq", [] { EmitPINSRQ(XMM0, XMM0, RAX, 1); }, "66 48 0f 3a 22 c0 01", "pinsrq xmm0, rax, 1"},
        {"pinsrd", [] { EmitPINSRQ(XMM0, XMM0, EAX, 1); }, "66 0f 3a 22 c0 01", "pinsrd xmm0, eax, 1"},
        {"pextrq", [] { EmitPEXTRQ(RAX, XMM1, 1); }, "66 48 0f 3a 16 c8 01", "pextrq rax, xmm1, 1"},
        {"movq rax, xmm1", [] { EmitMOVQToGpr(RAX, XMM1); }, "66 48 0f 7e c8", "movq rax, xmm1"},
        {"movq xmm0, xmm1", [] { EmitMOVQXmm(XMM0, XMM1); }, "f3 0f 7e c1", "movq xmm0, xmm1"},
        {"movq [rax], xmm2", [] { EmitMOVQStore(Mem(RAX, 0, 8), XMM2); }, "66 0f d6 10", "movq qword ptr [rax], xmm2"},
        {"movss load", [] { EmitMOVSSLoad(XMM3, Mem(RCX, 4, 4)); }, "f3 0f 10 59 04",
         "movss xmm3, dword ptr [rcx + 4]"},
        {"movmskps", [] { EmitMOVMSKPS(EAX, XMM1); }, "0f 50 c1", "movmskps eax, xmm1"},
        {"pmovmskb", [] { EmitPMOVMSKB(EAX, XMM1); }, "66 0f d7 c1", "pmovmskb eax, xmm1"},
        {"cvttss2si rax", [] { EmitCVTTSS2SI(RAX, XMM1); }, "f3 48 0f 2c c1", "cvttss2si rax, xmm1"},
        {"cvtsi2ss from a qword", [] { EmitCVTSI2SSLoad(XMM0, Mem(RAX, 0, 8)); }, "f3 48 0f 2a 00",
         "cvtsi2ss xmm0, qword ptr [rax]"},
        {"cvtdq2ps", [] { EmitCVTDQ2PS(XMM4, XMM5); }, "0f 5b e5", "cvtdq2ps xmm4, xmm5"},
        {"addps", [] { EmitSimdOp2(ADD.PS, XMM0, XMM1); }, "0f 58 c1", "addps xmm0, xmm1"},
        {"addsd", [] { EmitSimdOp2(ADD.SD, XMM0, XMM1); }, "f2 0f 58 c1", "addsd xmm0, xmm1"},
        {"mulps", [] { EmitSimdOp2(IMUL.PS, XMM0, XMM1); }, "0f 59 c1", "mulps xmm0, xmm1"},
        {"divss", [] { EmitSimdOp2(IDIV.SS, XMM0, XMM1); }, "f3 0f 5e c1", "divss xmm0, xmm1"},
        {"xorps", [] { EmitSimdOp2(XOR.PS, XMM0, XMM0); }, "0f 57 c0", "xorps xmm0, xmm0"},
        {"minpd through movapd", [] { EmitSimdOp3(MIN.PD, XMM0, XMM1, XMM2); }, "66 0f 28 c1 66 0f 5d c2",
         "movapd xmm0, xmm1; minpd xmm0, xmm2"},
        {"ptest", [] { EmitSimdOp2(PTEST, XMM0, XMM1); }, "66 0f 38 17 c1", "ptest xmm0, xmm1"},
        {"pmovzxdq", [] { EmitPMOVxDQ(PMOVZX, XMM0, XMM1); }, "66 0f 38 35 c1", "pmovzxdq xmm0, xmm1"},
        {"pmovsxbd load", [] { EmitPMOVxBDLoad(PMOVSX, XMM0, Mem(RAX, 0, 4)); }, "66 0f 38 21 00",
         "pmovsxbd xmm0, dword ptr [rax]"},
        {"movhps store", [] { EmitSimdOpPlus1Load(MOVHPS, Mem(RAX, 0, 8), XMM1); }, "0f 17 08",
         "movhps qword ptr [rax], xmm1"},
        {"ldmxcsr", [] { EmitLDMXCSR(Mem(RAX, 0, 4)); }, "0f ae 10", "ldmxcsr dword ptr [rax]"},
        {"vzeroupper", [] { EmitVZEROUPPER(); }, "c5 f8 77", "vzeroupper"},
        {"blendvps", [] { EmitSimdBlendV(BLENDVPS, XMM1, XMM1, XMM2, XMM0); }, "66 0f 38 14 ca",
         "blendvps xmm1, xmm2, xmm0"},
        {"paddd from memory into another register", [] { EmitSimdOp3Mem(PADDD, XMM0, XMM1, Mem(RAX, 0, 16)); },
         "0f 28 00 66 0f fe c1", "movaps xmm0, xmmword ptr [rax]; paddd xmm0, xmm1"},
        {"psubd from memory into another register", [] { EmitSimdOp3Mem(PSUBD, XMM0, XMM1, Mem(RAX, 0, 16)); },
         "66 0f 6f c1 66 0f fa 00", "movdqa xmm0, xmm1; psubd xmm0, xmmword ptr [rax]"},
        {"movaps xmm8, xmm1", [] { EmitSimdRegMove(MOVAPS_PAIR, XMM8, XMM1); }, "44 0f 28 c1", "movaps xmm8, xmm1"},
        // SIMD, VEX forms
        {"vaddps xmm1, xmm2, xmm9", [] { EmitSimdOp3(ADD.PS, XMM1, XMM2, XMM9); }, "c5 b0 58 ca",
         "vaddps xmm1, xmm9, xmm2", Vex},
        {"vpsubd", [] { EmitSimdOp3(PSUBD, XMM1, XMM2, XMM3); }, "c5 e9 fa cb", "vpsubd xmm1, xmm2, xmm3", Vex},
        {"vpaddd ymm", [] { EmitSimdOp3(PADDD, YMM0, YMM1, YMM2); }, "c5 f5 fe c2", "vpaddd ymm0, ymm1, ymm2", Vex},
        {"vpshufb three-byte prefix", [] { EmitSimdOp3(PSHUFB, XMM0, XMM1, XMM8); }, "c4 c2 71 00 c0",
         "vpshufb xmm0, xmm1, xmm8", Vex},
        {"vmovq xmm0, rax", [] { EmitMOVQFromGpr(XMM0, RAX); }, "c4 e1 f9 6e c0", "vmovq xmm0, rax", Vex},
        {"vpsrld by immediate", [] { EmitSIMDImplDigit(PSRL.D.imm, XMM3, XMM4, 1), EmitByte(4); }, "c5 e1 72 d4 04",
         "vpsrld xmm3, xmm4, 4", Vex},
        {"vmovss with a high second source", [] { EmitMOVSS(XMM1, XMM2, XMM9); }, "c5 6a 11 c9",
         "vmovss xmm1, xmm2, xmm9", Vex},
        {"vmovaps from a high register", [] { EmitSimdRegMove(MOVAPS_PAIR, XMM1, XMM9); }, "c5 78 29 c9",
         "vmovaps xmm1, xmm9", Vex},
        {"vmovdqu load", [] { EmitSimdLoad(MOVDQU, XMM0, Mem(RAX, 0, 16)); }, "c5 fa 6f 00",
         "vmovdqu xmm0, xmmword ptr [rax]", Vex},
        {"vmovups from [r8]", [] { EmitSimdLoad(MOVUPS, XMM0, Mem(R8, 0, 16)); }, "c4 c1 78 10 00",
         "vmovups xmm0, xmmword ptr [r8]", Vex},
        {"vblendvps", [] { EmitSimdBlendV(BLENDVPS, XMM1, XMM2, XMM3, XMM4); }, "c4 e3 69 4a cb 40",
         "vblendvps xmm1, xmm2, xmm3, xmm4", Vex},
        {"vsqrtps no second source", [] { EmitSimdOp2(SQRT.PS, XMM1, XMM2); }, "c5 f8 51 ca", "vsqrtps xmm1, xmm2",
         Vex},
        // SIMD, EVEX forms with the rounding in the instruction
        {"vaddss toward zero", [] { EmitScalarRounded(ScalarArith::Add, false, EmbeddedRounding::TowardZero, XMM0, XMM1, XMM2); },
         "62 f1 76 78 58 c2", "vaddss xmm0, xmm1, xmm2, {rz-sae}"},
        {"vsubss with high registers", [] { EmitScalarRounded(ScalarArith::Sub, false, EmbeddedRounding::TowardZero, XMM9, XMM5, XMM9); },
         "62 51 56 78 5c c9", "vsubss xmm9, xmm5, xmm9, {rz-sae}"},
        {"vmulss from xmm15", [] { EmitScalarRounded(ScalarArith::Mul, false, EmbeddedRounding::TowardZero, XMM0, XMM15, XMM8); },
         "62 d1 06 78 59 c0", "vmulss xmm0, xmm15, xmm8, {rz-sae}"},
        {"vdivsd upward", [] { EmitScalarRounded(ScalarArith::Div, true, EmbeddedRounding::Up, XMM3, XMM4, XMM5); },
         "62 f1 df 58 5e dd", "vdivsd xmm3, xmm4, xmm5, {ru-sae}"},
    };
    return cases;
}

// Maps the code and near addresses. The far and low addresses are merely encoded by the rows and
// need no mapping, because the emitted code is never run here.
class EmitterTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Displacements to fixed targets depend on where the code lies, so the expected bytes hold
        // at no other address and the test is skipped rather than moved.
        if (!m_code.ok() || !m_near.ok()) GTEST_SKIP() << "fixed code addresses are taken on this machine";
    }

    // Emits one row in isolation: it sets the global emitter state from the row, runs the lambda,
    // copies the bytes out and puts the defaults back. The state must be in place before emit
    // runs, as the lambdas build their operands while running.
    std::vector<u8> EmitCase(const Case& c) {
        UseVexEncoding = c.mode == Vex;
        SetBaseAddress(reinterpret_cast<const void*>(c.base));
        SetCallingConvention(c.convention);
        // Each row starts again at the beginning of the mapping and overwrites the one before, so
        // displacements do not depend on the row's position in the table.
        SetWritePointer(m_code.data());
        c.emit();
        // The write pointer marks the end of the output; a row that emits nothing leaves it at the
        // start and gives an empty vector.
        const std::vector<u8> bytes(m_code.data(), GetWritePointer());
        // Restored after each row, so that tests which set no state of their own do not inherit
        // the last row's.
        UseVexEncoding = false;
        SetBaseAddress(nullptr);
        SetCallingConvention(HostCallingConvention());
        return bytes;
    }

    FixedMapping m_code{kCodeAddress, 0x10000};
    FixedMapping m_near{kNearAddress, 0x1000};
};

TEST_F(EmitterTable, BytesFollowTheEncodingRules) {
    for (const Case& c : Cases()) {
        const std::vector<u8> bytes = EmitCase(c);
        // A wrong row does not stop the loop, so one run lists all mismatches, each with its row's
        // name.
        EXPECT_EQ(HexBytes(bytes.data(), bytes.size()), c.bytes) << c.name;
    }
}

TEST_F(EmitterTable, DisassemblerReadsTheIntendedInstructions) {
    bool found = false;
    // A single NOP serves as a probe: what matters is whether found is set, and the returned text
    // is ignored. Without the tool the test is skipped instead of failing on each row.
    Disassemble({0x90}, &found);
    if (!found) GTEST_SKIP() << "llvm-mc is not installed";
    for (const Case& c : Cases()) {
        // Checks the meaning of the bytes independently of the byte column: a mistake made both in
        // the emitter and in a row's hex text would still show up here.
        EXPECT_EQ(Disassemble(EmitCase(c), &found), c.disassembly) << c.name;
    }
}

TEST(Emitter, SiblingHelpersAndConditions) {
    EXPECT_EQ(InvertCondition(CondE).cc, CondNE.cc);
    // The opposite of "less" is "greater or equal" and not "greater", because equality must fall
    // on one side.
    EXPECT_EQ(InvertCondition(CondL).cc, CondGE.cc);
    // An unconditional jump has no opposite; -1 stands for that, so the result must be tested
    // before it is used as a condition.
    EXPECT_EQ(InvertCondition(Always).cc, -1);
    // A pointer within 32 bits is folded into the displacement; one beyond goes through the base.
    u8 scratch[64];
    SetWritePointer(scratch);
    AddressExpression e = MakePointerOperand(MakeRegDispOperand(RCX, 4), At(0x1000), RAX);
    // 0x1000 fits the displacement field, so it is simply added to the 4 already there and no
    // register is needed for it.
    EXPECT_EQ(e.displacement, 0x1004);
    SetBaseAddress(At(kFarAddress));
    e = MakePointerOperand(MakeRegDispOperand(RCX, 4), At(kFarAddress + 0x20), RAX);
    // The far address does not fit 32 bits, but it lies 0x20 past the base. RBX therefore enters
    // the expression, and that distance is added to the 4 already there, giving 0x24.
    EXPECT_EQ(e.base, RBX);
    EXPECT_EQ(e.displacement, 0x24);
    // Clears the base again, since the address set above means nothing to later tests.
    SetBaseAddress(nullptr);
    // In both cases the pointer could be folded into the operand, so no instruction was written.
    EXPECT_EQ(GetWritePointer(), scratch);
}

TEST(Emitter, OutOfRangeShortJumpIsLogged) {
    LogCapture capture;
    // Large enough for the two-byte jump and the 200 bytes skipped behind it.
    std::vector<u8> buffer(512);
    SetWritePointer(buffer.data());
    u8* place = EmitJmpShort();
    // Moves the write pointer without emitting, which puts the target 200 bytes after the jump,
    // past the 127 a short jump can span.
    AdvanceWritePointer(200);
    SetJump8Target(place);
    EXPECT_TRUE(capture.contains("j8 greater than 0x7f!!"));
    // The problem is logged and the byte is written all the same. As a signed displacement 200
    // means -56, so the log line is the one sign that the jump is wrong.
    EXPECT_EQ(*place, static_cast<u8>(200));
}

TEST(Emitter, LegacyFormThatWouldDestroyItsSecondSourceIsReported) {
    u8 buffer[64];
    SetWritePointer(buffer);
    ::testing::internal::CaptureStderr();
    // The legacy form has two operands, so XMM1 = XMM2 - XMM1 would begin by copying XMM2 over
    // XMM1 and lose the second source. PADDD in the table has the same register pattern but can
    // swap its operands, because addition commutes; subtraction cannot.
    EmitSimdOp3(PSUBD, XMM1, XMM2, XMM1);
    // The text can be read after the call, which shows that this report does not end the program,
    // unlike the ones in the death tests.
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("SSE4 auto mov would destroy the second source!"), std::string::npos) << report;
}

TEST(EmitterDeathTest, AddressFactorWithoutEncodingStops) {
    // The child process that is about to stop writes its crash report here instead of into the
    // working directory.
    TempDir dir;
    // SIB scales are 1, 2, 4 and 8. Factors 3 and 5 still work by using the register as base and
    // index at once, as the table's rax*3 and rax*5 rows show, but no such sum makes 6.
    EXPECT_DEATH(
        {
            CrashHandler::SetWriteDirectory(dir.path().string());
            MakeSibOperand(MakeScaledIndexOperand(RAX, 6));
        },
        "Unsupported address factor");
}

// An address neither RIP, the base nor a sign-extended 32-bit field reaches has no encoding: the emitter
// stops rather than write code that touches another address.
TEST(EmitterDeathTest, AbsoluteAddressOutOfEveryReachStops) {
    TempDir dir;
    u8 buffer[64];
    // Flipping bit 45 moves the address 2^45 bytes away from the buffer, far beyond the 2 GiB a
    // RIP displacement spans, and the mask keeps it 8-byte aligned. The second check sets a base
    // that differs from it in bit 44, again much too far for a 32-bit displacement.
    const u64 far = (reinterpret_cast<u64>(buffer) ^ (1ull << 45)) & ~7ull;
    // The statement runs in a child process, so the base and write pointer set inside it do not
    // reach this one and need no reset.
    EXPECT_DEATH(
        {
            CrashHandler::SetWriteDirectory(dir.path().string());
            SetBaseAddress(nullptr);
            SetWritePointer(buffer);
            EmitMovLoad(EAX, Abs(far, 4));
        },
        "Absolute address out of 32-bit, RIP and base reach");
    // A base register far from the address does not make it reachable either.
    EXPECT_DEATH(
        {
            CrashHandler::SetWriteDirectory(dir.path().string());
            SetBaseAddress(At(far ^ (1ull << 44)));
            SetWritePointer(buffer);
            EmitSimdLoad(MOVDQU, XMM0, Abs(far, 16));
        },
        "Absolute address out of 32-bit, RIP and base reach");
}

// Just above 2 GiB the 32-bit field would sign-extend to an address 16 EiB away.
TEST(EmitterDeathTest, AbsoluteAddressAboveTheSignedFieldStops) {
    TempDir dir;
    u8 buffer[64];
    // A buffer below 8 GiB might reach 2 GiB through RIP, and the load would then be encodable.
    // Above that the gap is at least 6 GiB, which leaves just the absolute field: 0x80000000 has
    // its top bit set and would become 0xFFFFFFFF80000000.
    if (reinterpret_cast<u64>(buffer) < (1ull << 33)) GTEST_SKIP() << "the stack lies within reach of 2 GiB";
    EXPECT_DEATH(
        {
            CrashHandler::SetWriteDirectory(dir.path().string());
            SetBaseAddress(nullptr);
            SetWritePointer(buffer);
            EmitMovStore(Abs(0x80000000ull, 8), RAX);
        },
        "Absolute address out of 32-bit, RIP and base reach");
}

TEST(EmitterDeathTest, DisplacementOutOfThirtyTwoBitsStops) {
    TempDir dir;
    u8 buffer[64];
    // The displacement field holds 32 bits. The low half of 1 << 32 is 0, so cutting it down would
    // quietly turn the operand into plain [rcx], a valid instruction that reads another address.
    EXPECT_DEATH(
        {
            CrashHandler::SetWriteDirectory(dir.path().string());
            SetWritePointer(buffer);
            EmitMovLoad(EAX, Mem(RCX, 1ll << 32, 4));
        },
        "Displacement out of 32-bit reach");
}

} // namespace

namespace {

// The level agrees with the flags the kernel reports for the processor.
TEST(Emitter, HostVectorLevelMatchesTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops at the first line that begins with "flags", the entry of the first processor listed.
    // If the file cannot be opened the line stays empty, and the test is skipped below.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no processor flags to compare with";
    // The spaces on both sides make this a whole-word match, so "avx" is not found inside "avx2"
    // or "avx512f". The one appended to the line lets the last flag match too.
    auto has = [&](const std::string& flag) { return (line + " ").find(" " + flag + " ") != std::string::npos; };
    // Level 2 needs both AVX2 and AVX, level 1 means AVX alone, and 0 neither; the VEX runs of
    // generated code are skipped at 0.
    EXPECT_EQ(GetHostVectorLevel(), has("avx2") && has("avx") ? 2u : has("avx") ? 1u : 0u) << line;
}

TEST(Emitter, EmbeddedRoundingFollowsTheKernelsFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no processor flags to compare with";
    // Rounding inside the instruction comes with the AVX-512 foundation set, so that single flag
    // decides. Here too the spaces keep longer flag names from matching.
    EXPECT_EQ(HostHasEmbeddedRounding(), (line + " ").find(" avx512f ") != std::string::npos) << line;
}

} // namespace
