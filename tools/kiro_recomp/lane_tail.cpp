#include "tools/kiro_recomp/lane_tail.h"

#include <algorithm>
#include <set>

namespace kiro::lane_walk {

namespace {

constexpr size_t kTailBlocks = 16;

// The masked lanes' loads off a stepping base reach up to three steps past the live lanes': inside RDRAM.
std::string tail_inside(const Walk& w) {
    std::set<std::string> tests;
    for (const LaneAccess& x : w.accesses) {
        if (x.store || x.lane == 0) continue;
        const int64_t reach = int64_t{kLanes - 1} * x.lane;
        const std::string at = w.guest(x.base, x.offset);
        tests.insert(reach > 0 ? textf(" && int64_t(%s) + %lld <= 0x02000000", at.c_str(),
                                       static_cast<long long>(reach + std::max<uint32_t>(4, x.size)))
                               : textf(" && int64_t(%s) - %lld >= 0", at.c_str(), static_cast<long long>(-reach)));
    }
    std::string t;
    for (const std::string& s : tests)
        t += s;
    return t;
}

// Every store lane by lane in the passes' order, only in the live lanes.
std::string tail_stores(const Walk& w) {
    std::string t;
    for (int k = 0; k < kLanes; ++k)
        for (const LaneAccess& x : w.accesses) {
            if (!x.store || x.gone) continue;
            const char* type = x.size == 1 ? "uint8_t" : x.size == 2 ? "uint16_t" : "uint32_t";
            const std::string put = textf("ram_put<%s>(%s, %s(%s[%d]));", type, w.host(x.base, x.offset + k * x.lane).c_str(),
                                          type, x.value.c_str(), k);
            std::string when = k ? textf("lane_n > %du", k) : std::string();
            if (!x.guard.empty()) when += (when.empty() ? "" : " && ") + textf("%s[%d]", x.guard.c_str(), k);
            t += when.empty() ? "            " + put + "\n" : "            if (" + when + ") " + put + "\n";
        }
    return t;
}

} // namespace

bool lane_tail_takes(const LaneLoop& loop, const Walk& w) {
    // A group runs every way of the pass under its masks: where the pass has many (a reach's clamps and sign
    // choices), one costs more than the passes it would take (a 12-pass reach of 29 blocks ran a fifth slower).
    if (!loop.rotated || loop.rotated->blocks.size() > kTailBlocks || !w.sums.empty() || !w.int_sums.empty() || !w.chain.text().empty() || w.chain.carried() ||
        w.acc_defined || w.hilo_defined)
        return false;
    for (const LaneAccess& x : w.accesses)
        if (x.base == kDynamic || x.extent) return false;
    return true;
}

LaneTail lane_tail_text(const LaneLoop& loop, const Walk& w, const std::string& opening, const std::string& test,
                        const std::string& rest, int least) {
    LaneTail t;
    // The passes that follow the current one: 1 to 3 here (4 or more ran as groups), the last left to the copy.
    t.when = "    const uint32_t lane_n = " + w_groups_left(loop, w.forms, w, "loop_stop", 1) + ";\n" +
             textf("    if (lane_n - %du < %du) ", least, kLanes - least);
    t.inner = "        if (!(true" + test + tail_inside(w) + ")) break;\n" +
              "        const LaneQ lane_live = lane_first(lane_n);\n" + opening + w.body +
              "        lane_ticks &= lane_live;\n        lane_ou &= lane_live;\n        lane_id &= lane_live;\n";
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) t.inner += textf("        lane_w%d &= lane_live;\n", r);
    t.inner += "        (void)lc;\n        (void)lane_ou;\n        (void)lane_id;\n"
               "        if (!lane_fits_live(lane_range, lane_bad, lane_bad_words, lane_live)) break;\n"
               "        const uint64_t lane_passed = uint64_t((lane_ticks[0] + lane_ticks[1]) + (lane_ticks[2] + "
               "lane_ticks[3]));\n"
               "        if (!loop_ticks_free(runtime_start_block(rt), passes, lane_passed)) break;\n";
    // The commit as the groups', the last live lane's condition for lane 3's.
    std::string after = rest;
    for (size_t at = after.find("lc[3]"); at != std::string::npos; at = after.find("lc[3]", at))
        after.replace(at, 5, "lc[lane_n - 1u]");
    t.commit = tail_stores(w) + after + "            loop_ticks_pass(runtime_start_block(rt), passes, lane_passed);\n";
    // What the groups clear once any committed.
    if (w.over_under) t.commit += "            fcr31 &= ~kFpuOverUnder;\n";
    if (w.divides) t.commit += "            fcr31 &= ~kFpuInvalidOrDivide;\n";
    t.commit += "            lane_tail = lane_n;\n";
    return t;
}

} // namespace kiro::lane_walk
