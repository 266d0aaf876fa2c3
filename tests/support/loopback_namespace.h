// Moves the test process into a network namespace of its own that has only loopback, so that what it and the
// programs it starts send (a router discovery, say) never leaves the machine.
#pragma once

#include <string>

namespace qor_test {

// True once the process is in such a namespace (again true on later calls); false with the reason where
// namespaces are not available. Call it before the process starts any thread.
bool enter_loopback_only_namespace(std::string& why);

} // namespace qor_test
