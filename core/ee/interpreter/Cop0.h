#pragma once
// The COP0 operations that the interpreter's handlers and, later, compiled code share.

#include "core/ee/state/R5900.h"

void WriteCP0Status(u32 value);
void WriteCP0Config(u32 value);
void UpdatePerfCounters();
void MapTLB(const TlbEntry& entry);
void UnmapTLB(const TlbEntry& entry);
void WriteTLB(u32 index);
