#pragma once
// DEV9 in the machine: made and opened as the VM starts, closed and unmade as it ends, its settings changes
// applied while it runs. Each step is recorded beside the manager's other neighbours, so their order shows
// in its tests.

void VMMachineDev9Open();
void VMMachineDev9Close();
void VMMachineDev9Shutdown();
