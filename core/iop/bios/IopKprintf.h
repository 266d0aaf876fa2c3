#pragma once
// The IOP kernel's Kprintf ("sysmem" export 14) answered at high level on the IOP console channel.

#include "common/Types.h"

#include <string>

// The text Kprintf prints for the format at `format` with argument n in the word at argBase + 4n.
std::string IopKprintfFormat(u32 format, u32 argBase);
int Kprintf_HLE();
