#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/lane_chain.h"
#include "tools/kiro_recomp/lane_gather.h"
#include "tools/kiro_recomp/lane_roots.h"

namespace kiro::lane_walk {

bool access(Walk& w, const Instruction& in, uint32_t a, size_t order) {
    const int reg = in.rs;
    if (!((w.loop.bases >> reg) & 1) || reg == 0) return false;
    // The address's form: a register that steps or stays, or one the pass computes (lane_gather.h). The way in
    // checked every pass's access off reg, so each lane's address, that of its own pass, lies in plain RDRAM.
    const LaneForm f = w.form_of(reg, a);
    const bool word = in.op == Op::LWC1 || in.op == Op::LW || in.op == Op::SWC1 || in.op == Op::SW;
    const bool stored = in.op == Op::SWC1 || in.op == Op::SW;
    if (word && !w.loop.rotated && ((w.int_written >> reg) & 1) && w.guard().empty() &&
        (!f.known || (stored && !f.exact()))) {
        std::string by, v;
        if (!w.ival(reg, by, false)) return false;
        LaneAccess x;
        x.base = kDynamic;
        x.order = order;
        x.at = w.fresh("la");
        w.body += lane_dynamic_address(x.at, by, in.simm());
        if (stored) {
            if (!(in.op == Op::SW ? w.ival(in.rt, v, false) : w.wval(in.rt, v))) return false;
            x.store = true;
            x.value = w.fresh("ls");
            w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
            w.accesses.push_back(x);
            return true;
        }
        w.accesses.push_back(x);
        const std::string lanes = lane_dynamic_load(x.at);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        const ValueFacts* facts = w.at(a);
        const std::string r = w.fresh("lr");
        w.body += textf(facts && ((facts->proven_bases >> reg) & 1) ? "        const LaneD %s = lane_enter_proven(%s);\n"
                                                                   : "        const LaneD %s = lane_enter(%s, lane_bad_words);\n",
                        r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    // A gathered reach of at most 16 MB keeps the group's byte ranges far from where 32-bit offsets wrap.
    if (!f.known || f.hi - f.lo > (int64_t{1} << 24)) return false;
    LaneAccess x;
    x.base = f.key();
    x.offset = static_cast<int32_t>(f.lo + in.simm());
    x.lane = f.lane;
    x.extent = static_cast<int32_t>(f.hi - f.lo);
    x.order = order;
    const int base = x.base;
    // Gathered: each lane's address from the lanes of reg; stores only where the form gives them.
    const bool gathered = !f.exact();
    const bool own = base == reg && !((w.int_written >> reg) & 1);
    std::string by;
    if (gathered && !w.ival(reg, by, false)) return false;
    auto lane_at = [&](int k, const char* type) {
        if (gathered)
            return textf("ram_at<%s>(rdram + uint64_t(uint32_t(%s[%d] + %uu)))", type, by.c_str(), k,
                         static_cast<uint32_t>(in.simm()));
        return textf("ram_at<%s>(%s)", type, w.host(base, x.offset + k * x.lane).c_str());
    };
    // Bytes and halfwords: one load a lane, zero- or sign-extended.
    if (in.op == Op::LBU || in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH) {
        const bool byte = in.op == Op::LBU || in.op == Op::LB, sign = in.op == Op::LB || in.op == Op::LH;
        std::string lanes;
        for (int k = 0; k < w.width; ++k) {
            const std::string at = lane_at(k, byte ? "uint8_t" : "uint16_t");
            lanes += textf("%suint32_t(%s)", k ? ", " : "",
                           sign ? textf("int32_t(int%d_t(%s))", byte ? 8 : 16, at.c_str()).c_str() : at.c_str());
        }
        w.accesses.push_back(x);
        return w.write_int(in.rt, "LaneW{" + lanes + "}");
    }
    if (gathered && in.op != Op::LWC1 && in.op != Op::LW) return false;
    if (in.op == Op::LWC1 || in.op == Op::LW) {
        std::string lanes;
        int32_t row = 0;
        const auto key = std::pair{reg, w.version[reg]};
        const auto loaded = w.rows.find(key);
        if (gathered && (loaded != w.rows.end() || w.row_of(reg, row))) {
            // Each lane's 16 bytes in one load, turned into lanes at the first of their loads.
            const std::string name = textf("lg%d_%d", reg, w.version[reg]);
            if (loaded != w.rows.end()) {
                row = loaded->second;
            } else {
                std::string rows;
                for (int k = 0; k < w.width; ++k)
                    rows += textf("%sram_at<%s>(rdram + uint64_t(uint32_t(%s[%d] + %uu)))", k ? ", " : "",
                                  w.row_type(), by.c_str(), k, static_cast<uint32_t>(row));
                w.declares = true;
                w.body += textf("        LaneW %s[4];\n        lane_columns(%s, %s);\n", name.c_str(), rows.c_str(),
                                name.c_str());
                w.rows[key] = row;
            }
            lanes = textf("%s[%d]", name.c_str(), (in.simm() - row) / 4);
        } else if (gathered) {
            for (int k = 0; k < w.width; ++k)
                lanes += textf("%s%s", k ? ", " : "", lane_at(k, "uint32_t").c_str());
            lanes = "LaneW{" + lanes + "}";
        }
        // Four consecutive words: one load. One word every lane reads (off registers no pass writes): one load
        // for all.
        if (!gathered && x.lane == 4) lanes = "ram_at<LaneW>(" + w.host(base, x.offset) + ")";
        if (!gathered && x.lane == 0) lanes = "(LaneW{} + ram_at<uint32_t>(" + w.host(base, x.offset) + "))";
        if (own && ((w.windowed >> base) & 1)) {
            if (!((w.window_loaded >> base) & 1)) {
                std::string rows;
                for (int k = 0; k < w.width; ++k)
                    rows += textf("%sram_at<%s>(%s)", k ? ", " : "", w.row_type(),
                                  w.host(base, w.window_lo[base] + k * w.step[base]).c_str());
                w.declares = true;
                w.body += textf("        LaneW lw%d[4];\n        lane_columns(%s, lw%d);\n", base,
                                rows.c_str(), base);
                w.window_loaded |= 1u << base;
            }
            lanes = textf("lw%d[%d]", base, (x.offset - w.window_lo[base]) / 4);
        }
        if (own && ((w.tripled >> base) & 1)) {
            if (!((w.window_loaded >> base) & 1)) {
                // The group's records in 16-byte loads: three, or six for eight lanes.
                const int32_t lo = w.window_lo[base];
                std::string rows;
                for (int k = 0; k < 3 * w.width / kLanes; ++k)
                    rows += textf("ram_at<%s>(%s), ", w.row_type(), w.host(base, lo + 16 * k).c_str());
                w.hoisted += textf("        LaneW lw%d[3];\n        lane_triples(%slw%d);\n", base, rows.c_str(), base);
                w.window_loaded |= 1u << base;
            }
            lanes = textf("lw%d[%d]", base, (x.offset - w.window_lo[base]) / 4);
        }
        // Two words a pass: the even words of the 32 bytes from the first lane's.
        const bool paired = !gathered && own && x.lane == 8 && !((w.windowed >> base) & 1);
        if (paired) {
            lanes = "lane_evens(ram_at<LaneW8>(" + w.host(base, x.offset) + "))";
            w.paired_hi[base] = (w.paired >> base) & 1 ? std::max(w.paired_hi[base], x.offset) : x.offset;
            w.paired |= 1u << base;
        }
        const bool each = !gathered && !paired && x.lane != 4 && x.lane != 0 &&
                          !(own && (((w.windowed | w.tripled) >> base) & 1));
        for (int k = 0; k < w.width && each; ++k)
            lanes += textf("%s%s", k ? ", " : "", lane_at(k, "uint32_t").c_str());
        if (each) lanes = "LaneW{" + lanes + "}";
        // The word a store of the same pass wrote before, in the lanes whose ways ran it: memory holds it only
        // once the group commits.
        for (const LaneAccess& st : w.accesses)
            if (!gathered && st.store && st.size == 4 && st.base == x.base && st.base != kDynamic && !st.extent &&
                st.offset == x.offset && st.lane == x.lane) {
                lanes = lane_forwarded(lanes, st.value, st.guard);
                x.forwarded = true;
            }
        w.accesses.push_back(x);
        if (in.op == Op::LW) return w.write_int(in.rt, lanes);
        // A word the proof scanned is canonical; another one that is not marks its lane, and the group then
        // runs pass by pass. In the measured groups the stretch's scan found it so.
        const ValueFacts* facts = w.at(a);
        const std::string r = w.fresh("lr");
        const int load = w.loads++;
        // Every pass runs it at one step from the first's: its words are recorded ahead of the groups.
        LaneLoadRecord record;
        record.shared = x.lane == 0 && !gathered;
        if (w.ahead && !gathered && !record.shared && !x.forwarded && w.guard().empty() && base >= 0 &&
            base != kDynamic) {
            record.first = w.guest(base, x.offset);
            record.lane = x.lane;
        }
        w.load_records.push_back(record);
        if (w.measured) {
            // Its words as the batch's first group recorded them, which the test by lane keeps.
            w.next_bound = textf("lgb%d", load);
            w.measured_cost += facts && ((facts->proven_bases >> reg) & 1) && !x.forwarded ? 2 : 1;
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
            w.body += textf("        lane_within(%s, %s, lgs%d, lgt%d, lgm%d, %s, lane_bad);\n", lanes.c_str(), r.c_str(), load,
                            load, load, w.lanes().c_str());
            return w.write(in.rt, r);
        }
        if (w.recording && w.load_records.back().first.empty())
            w.body += textf("        if (!lane_recorded) lane_record(%s, lrec%d);\n", lanes.c_str(), load);
        if (facts && ((facts->proven_bases >> reg) & 1) && !x.forwarded)
            w.body += textf("        const LaneD %s = lane_enter_proven(%s);\n", r.c_str(), lanes.c_str());
        else
            w.body +=
                textf("        const LaneD %s = lane_enter(%s, lane_bad_words);\n", r.c_str(), lanes.c_str());
        return w.write(in.rt, r);
    }
    std::string v;
    const bool narrow = in.op == Op::SB || in.op == Op::SH;
    if (gathered || !(in.op == Op::SW || narrow ? w.ival(in.rt, v, false) : w.wval(in.rt, v))) return false;
    x.store = true;
    x.size = in.op == Op::SB ? 1 : in.op == Op::SH ? 2 : 4;
    x.value = w.fresh("ls");
    x.guard = w.guard();
    x.block = w.block;
    const bool hoist = w.hoisting && !x.guard.empty();
    if (hoist) w.hoisted += textf("        LaneW %s = {};\n", x.value.c_str());
    w.body += textf(hoist ? "        %s = %s;\n" : "        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
    if (!x.guard.empty()) {
        const std::string g = w.fresh("lsg");
        if (hoist) w.hoisted += textf("        LaneQ %s = {};\n", g.c_str());
        w.body += textf(hoist ? "        %s = %s;\n" : "        const LaneQ %s = %s;\n", g.c_str(), x.guard.c_str());
        x.guard = g;
    }
    w.accesses.push_back(x);
    return true;
}

} // namespace kiro::lane_walk
