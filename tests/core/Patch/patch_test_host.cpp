// The two host hooks the patch engine reaches beyond the common test support: work for the CPU thread runs
// at once, and plural texts get their count.
#include "common/Host.h"

#include <string>

bool Host::RunOnCPUThread(std::function<void()> function, bool) {
    function();
    return true;
}

std::string Host::TranslatePluralToString(std::string_view message, int count) {
    std::string out(message);
    const std::string n = std::to_string(count);
    for (size_t p = out.find("%n"); p != std::string::npos; p = out.find("%n", p + n.size())) out.replace(p, 2, n);
    return out;
}
