// Scheduler entries that the host function table offers the game module.
#pragma once

class PS2Runtime;

// True when guest code must return to the run loop; false without a scheduler.
bool ee_checkpoint_from_guest(PS2Runtime* runtime);
void ee_flush_iop_cycles(PS2Runtime* runtime);
