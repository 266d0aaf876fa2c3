#pragma once
// The host's audio capture and playback devices for USB device types (microphones, headsets), listed
// through one cubeb context shared by every holder.

#include "core/USB/backends/UsbOptionList.h"

struct cubeb;

// The shared context, created on the first hold; null when cubeb cannot start. Each acquire is paired with
// a release on the same thread.
cubeb* UsbAudioAcquireContext();
void UsbAudioReleaseContext();

// "Not Connected", the default device, then every device of that direction the context listed when it was
// created.
UsbOptionList UsbAudioGetDeviceList(bool input);
UsbOptionList UsbAudioGetInputDevices();
UsbOptionList UsbAudioGetOutputDevices();
