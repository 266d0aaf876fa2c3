#pragma once
// Platform parts of the bridge environment.

#include <string>

// Folder of the file that holds this library; empty when unknown.
std::string bridge_platform_library_folder();
// Opens (creating) the lock file and takes an exclusive lock without waiting; -1 when refused.
int bridge_platform_lock(const std::string& path);
void bridge_platform_unlock(int handle);
unsigned bridge_platform_process_id();
