// Counting the events that may run host code in an instruction's text (see host_mode.h).
#include "tools/kiro_recomp/host_mode.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"

#include <utility>

namespace kiro {

std::string host_noted(std::string text) {
    // The runtime's accesses, read<T>(rdram, c, rt, a, v, Site{...}) and its kin: the era goes last.
    static const std::pair<const char*, const char*> kForms[] = {
        {"read<", "read_hosted<"}, {"write<", "write_hosted<"}, {"read_noting<", "read_noting<"}};
    for (const auto& [from, to] : kForms) {
        const std::string name = from, renamed = to;
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            if (at && name_char(text[at - 1])) continue;
            const size_t site = text.find("Site{", at);
            size_t close = site == std::string::npos ? site : text.find('}', site);
            if (close == std::string::npos) return text + " ++host_era; ";
            // (The memos' form has its era past the site already.)
            static const std::string kScanEra = ", scan_era";
            if (text.compare(close + 1, kScanEra.size(), kScanEra) == 0) close += kScanEra.size();
            text.insert(close + 1, ", host_era");
            text.replace(at, name.size(), renamed);
        }
    }
    std::string rest = text;
    for (const char* form : {"read_hosted<", "write_hosted<", "read_noting<"}) {
        const std::string name = form;
        for (size_t at = rest.find(name); at != std::string::npos; at = rest.find(name, at)) {
            const size_t end = rest.find("host_era", at);
            rest.erase(at, end + 8 - at);
        }
    }
    return reaches_runtime(rest) ? text + " ++host_era; " : text;
}

} // namespace kiro
