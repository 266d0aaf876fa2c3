#pragma once
// The DEV9 network attachment: the adapter the "EthApi" setting names, and the receive thread that
// delivers its frames to the SMAP controller.

#include "common/Config.h"

#include <memory>

class NetAdapter;

// The adapter for the settings, null when none can be made; tests and the back ends' own checks call it.
std::unique_ptr<NetAdapter> GetNetAdapter();
void StartNetwork();
void StopNetwork();
void ReconfigureNetwork(const ZamrixConfig::DEV9Options& previous);
// Runs the attachment over a given adapter (the tests' harness, and StartNetwork).
void StartNetworkWith(std::unique_ptr<NetAdapter> adapter);
