#pragma once
// USB in the machine: the controller opened with the ports' devices as the VM starts and closed as it ends,
// its port settings applied while it runs. Each step is recorded beside the manager's other neighbours.

namespace UsbPorts {
bool Open();
void Close();
} // namespace UsbPorts
