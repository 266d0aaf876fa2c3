#pragma once
// The swap of the memory cards of ports 1 and 2, which reaches the VM manager's settings and so ranks
// above it.

namespace FileMcd {
void SwapCards();
}
