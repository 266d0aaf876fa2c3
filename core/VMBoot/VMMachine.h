#pragma once
// The machine a boot assembles from the core's units: the EE with its GIF channel, the core IOP run from
// the EE's event test, the BIOS in the ROM areas, the EE counters' per-frame hooks into the VM manager,
// and the GS thread over the GIF unit's paths.

class Error;

// The configured BIOS, or another one found in the BIOS folder; false when none is usable.
bool VMMachineLoadBios();
// The EE and IOP executors the configuration asks for (interpreters when a recompiler cannot start), or
// for a GS dump the replayer's EE substitute and the IOP interpreter.
void VMMachineSelectExecutors(bool gs_dump);
// The EE recompiler's options from the live configuration: its speed hacks and the game's fixes.
void VMMachineApplyCpuOptions();
// Memories, processors, registers and the BIOS copy; false when the host memory cannot be had.
bool VMMachineReset();
bool VMMachineOpenGS();
void VMMachineCloseGS();
