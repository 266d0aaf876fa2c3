/*
 * Finds or compiles the code for a micro program and keeps the programs, their blocks and the code
 * area together. A run begins by choosing the block that fits the start PC and the saved pipeline
 * state; jumps resolve their targets through the same search while the run goes on. Quick
 * references skip the word comparison until micro memory is written, after which programs are
 * matched by content again. Because generated code may still be executing, the cache is emptied
 * only before a run begins or after it has left.
 */
#include "core/vu/recompiler/vu_rec_program_cache.h"

#include <algorithm>
#include <cstring>

#include "common/Config.h"
#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_block_compiler.h"

namespace qor::vu::rec {

namespace {
LogColour unit_colour(const VuRecState& s) { return s.vuIndex ? LogColour::Orange : LogColour::Magenta; }

// Lists are made on first use, one per 8-byte pair: pc 0x18 is entry 3.
BlockList& blocks_at(CachedProgram& program, u32 pc) {
    std::unique_ptr<BlockList>& list = program.blockLists[pc / 8];
    if (!list) list = std::make_unique<BlockList>();
    return *list;
}

// Every range the program was compiled from still holds the same words.
bool matches(const VuRecState& s, const CachedProgram& program) {
    // A program without recorded ranges matches whatever micro memory holds.
    if (!program.ranges) return true;
    for (const ProgramRange& r : *program.ranges) {
        // Clamping keeps the comparison inside micro memory. A range that ends before it starts
        // becomes empty and counts as equal.
        const s32 start = std::clamp<s32>(r.start, 0, s32(s.microMemBytes));
        const s32 end = std::clamp<s32>(r.end, start, s32(s.microMemBytes));
        if (std::memcmp(reinterpret_cast<const u8*>(program.words) + start, s.unit->Micro + start, size_t(end - start)))
            return false;
    }
    return true;
}

BlockRecord* block_in(const VuRecState& s, BlockList& list, const PipelineState& state) {
    return list.search(state, s.prog.ctx.statusFlagHack);
}

// The run stops before the block at `pc`, to go on in `state` once the cache is emptied.
u8* leave_for_room(VuRecState& s, u32 pc, const PipelineState& state) {
    // lastState and start_pc tell the next run where and in which state to go on, and roomExit
    // makes cleanUpAfterRun empty the cache.
    s.prog.lastState = state;
    s.unit->start_pc = pc;
    s.prog.roomExit = true;
    return s.roomExitFunc;
}
}  // namespace

// The lists own the programs; current and the quick references merely point at them, so each
// program is deleted once.
ProgramManager::~ProgramManager() {
    for (auto& list : programLists)
        if (list)
            for (CachedProgram* program : *list) delete program;
}

BlockList& searchProgram(VuRecState& s, u32 pc) {
    ProgramManager& pm = s.prog;
    const u32 pair = pc / 8;
    ProgramQuickRef& quick = pm.quickRefs[pair];
    // No words are compared here. This holds because clearProgramCache drops these references when
    // micro memory is written.
    if (quick.program) {
        pm.current = quick.program;
        return blocks_at(*quick.program, pc);
    }
    std::unique_ptr<std::deque<CachedProgram*>>& list = pm.programLists[pair];
    if (!list) list = std::make_unique<std::deque<CachedProgram*>>();
    // From here a quick reference gets filled, so the next clearProgramCache has work to do again.
    pm.cleared = 0;
    for (auto it = list->begin(); it != list->end(); ++it) {
        CachedProgram* program = *it;
        if (!matches(s, *program)) continue;
        // The match moves to the front, where the next search tries it first. The erase
        // invalidates the iterator, which is why the pointer was copied out and the loop is left
        // at once.
        list->erase(it);
        list->push_front(program);
        pm.current = program;
        quick = {&blocks_at(*program, pc), program};
        return *quick.blocks;
    }
    auto* program = new CachedProgram();
    program->index = pm.total++;
    program->startPC = pair;
    const double used = double(pm.codeWrite - pm.codeStart);
    LogDevColour(unit_colour(s), "VU%d recompiler: Cached Prog = [%03d] [PC=%04x] [List=%02d] (Cache=%3.3f%%) [%3.1fmb]",
                 int(s.vuIndex), program->index, pc & ~7u, int(list->size() + 1),
                 pm.codeEnd > pm.codeStart ? 100.0 * used / double(pm.codeEnd - pm.codeStart) : 0.0, used / (1 << 20));
    list->push_front(program);
    pm.current = program;
    quick = {&blocks_at(*program, pc), program};
    return *quick.blocks;
}

u8* executeProgram(VuRecState& s, u32 cycles) {
    const u32 start = s.unit->start_pc;
    // This only warns; the run goes on with the masked address. With 0x1000 bytes of micro memory,
    // a start of 0x1010 becomes 0x10.
    if (start >= s.microMemBytes)
        LogDev("VU%x recompiler Warning: startPC = 0x%x, cycles = 0x%x", s.vuIndex, start, cycles);
    s.cyclesLeft = s32(cycles);
    s.totalCycles = cycles;
    s.prog.roomExit = false;
    SetWritePointer(s.prog.codeWrite);
    // Nothing of this run is in use yet: the place to empty a code area that is short of room.
    if (!roomForBlock(s)) emptyCodeArea(s);
    // Masked before it names a pair, so that a start beyond micro memory stays inside the tables.
    const u32 pc = start & (s.microMemBytes - 8);
    BlockList& list = searchProgram(s, pc);
    if (BlockRecord* found = block_in(s, list, s.prog.lastState)) return found->entry;
    return compileBlock(s, pc, &s.prog.lastState);
}

u8* fetchJumpTarget(u32 target, BlockRecord* from, VuRecState* s) {
    s->unit->start_pc = target;
    const u32 pc = target & (s->microMemBytes - 8), pair = pc / 8;
    JumpTableEntry& known = from->jumpTable[pair];
    // The remembered entry counts only while its program is still the one the quick reference
    // names. After a write to micro memory that reference is null, so the target is searched
    // again.
    if (known.program && known.program == s->prog.quickRefs[pair].program) return known.entry;
    BlockList& list = searchProgram(*s, pc);
    BlockRecord* const found = block_in(*s, list, from->endState);
    // The blocks of this run stay in use until it has left; the cache is emptied after that.
    if (!found && !roomForBlock(*s)) return leave_for_room(*s, pc, from->endState);
    u8* const entry = found ? found->entry : compileBlock(*s, pc, &from->endState);
    known = {s->prog.quickRefs[pair].program, entry};
    return entry;
}

void cleanUpAfterRun(VuRecState& s) {
    ProgramManager& pm = s.prog;
    pm.codeWrite = GetWritePointer();
    if (pm.roomExit || pm.codeWrite < pm.codeStart || pm.codeWrite >= pm.codeEnd) {
        LogInfoColor(unit_colour(s), "VU%d recompiler: Program cache limit reached.", int(s.vuIndex));
        emptyCodeArea(s);
    }
    // An overrun is not counted: with a budget of 100, 30 left gives 70 run, and -5 left gives
    // 100. cyclesLeft then carries the cycles run instead of those left.
    const s32 ran = s32(s.totalCycles) - std::max(s.cyclesLeft, 0);
    s.cyclesLeft = ran;
    s.unit->cycle += u64(s64(ran));
}

void clearProgramCache(VuRecState& s) {
    ProgramManager& pm = s.prog;
    // Repeated writes between two searches cost nothing more. The compiled programs stay, to be
    // found again by their words.
    if (pm.cleared) return;
    pm.cleared = 1;
    pm.lastState = PipelineState{};
    for (ProgramQuickRef& q : pm.quickRefs) q = {};
}

void emptyCodeArea(VuRecState& s) {
    // freePrograms resets lastState, so it is copied out first. The emitter's own write pointer
    // must also be moved back, as freePrograms only resets codeWrite.
    const PipelineState kept = s.prog.lastState;
    freePrograms(s);
    s.prog.lastState = kept;
    SetWritePointer(s.prog.codeWrite);
}

void freePrograms(VuRecState& s) {
    ProgramManager& pm = s.prog;
    for (u32 pair = 0; pair < kMaxMicroPairs; pair++) {
        if (pm.programLists[pair])
            for (CachedProgram* program : *pm.programLists[pair]) delete program;
        pm.programLists[pair].reset();
        pm.quickRefs[pair] = {};
    }
    pm.current = nullptr;
    pm.total = 0;
    pm.cleared = 1;
    pm.lastState = PipelineState{};
    pm.codeWrite = pm.codeStart;
}

}  // namespace qor::vu::rec
