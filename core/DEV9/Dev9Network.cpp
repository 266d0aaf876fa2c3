// The network attachment and its receive thread.
#include "core/DEV9/Dev9Network.h"

#include "core/DEV9/adapters/PCAPAdapter.h"
#include "core/DEV9/adapters/SocketAdapter.h"
#include "core/DEV9/adapters/TAPAdapter.h"
#include "core/DEV9/smap/NetAdapter.h"
#include "core/DEV9/smap/Smap.h"

#include "common/Console.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> rxRunning{false};
std::thread rxThread;

void NetReceiveThread() {
    NetPacket packet;
    while (rxRunning) {
        // Counted before the adapter is asked: a transmission while it answers "nothing" is not waited for.
        const u32 transmissions = GuestTransmissions();
        while (rx_fifo_can_rx() && nif->recv(&packet)) {
            std::lock_guard delivery(rxDeliveryLock);
            if (rx_fifo_can_rx())
                rx_process(&packet);
            else
                LogError("DEV9: rx_fifo_can_rx() false after nif->recv(), dropping");
        }
        // A full receive side goes on once the guest has taken half of it; an idle adapter is asked again
        // after the guest's next transmission (which may have opened a window) or within a millisecond.
        if (!rx_fifo_can_rx()) {
            // While the guest drains the full receive side, the adapter makes its next frames, so that the
            // refill is only copies; a frame's room goes to the oldest of them at once.
            while (!rx_fifo_can_rx() && nif->readAhead()) {
            }
            if (!rx_fifo_can_rx()) WaitForRxRoom(std::chrono::milliseconds(1));
        } else {
            WaitForGuestTransmit(std::chrono::milliseconds(1), transmissions);
        }
    }
}
} // namespace

std::unique_ptr<NetAdapter> GetNetAdapter() {
    std::unique_ptr<NetAdapter> adapter;
    switch (EmuConfig.DEV9.EthApi) {
    case 1:
    case 2: adapter = std::make_unique<PCAPAdapter>(); break;
    case 3: adapter = std::make_unique<TAPAdapter>(); break;
    case 4: adapter = std::make_unique<SocketAdapter>(); break;
    default: break;
    }
    if (adapter && !adapter->isInitialised()) adapter.reset();
    return adapter;
}

void StartNetworkWith(std::unique_ptr<NetAdapter> adapter) {
    nif = std::move(adapter);
    rxRunning = true;
    rxThread = std::thread(NetReceiveThread);
}

void StartNetwork() {
    auto adapter = GetNetAdapter();
    if (!adapter) {
        LogError("DEV9: Failed to GetNetAdapter()");
        EmuConfig.DEV9.EthEnable = false;
        return;
    }
    StartNetworkWith(std::move(adapter));
}

void StopNetwork() {
    if (!rxRunning) return;
    rxRunning = false;
    nif->wakeReceive();
    LogInfo("DEV9: Waiting for RX-net thread to terminate..");
    rxThread.join();
    LogInfo("DEV9: Done");
    nif.reset();
}

void ReconfigureNetwork(const ZamrixConfig::DEV9Options& previous) {
    const auto& now = EmuConfig.DEV9;
    if (!now.EthEnable) {
        if (previous.EthEnable) StopNetwork();
        return;
    }
    if (previous.EthEnable && nif && now.EthDevice == previous.EthDevice && now.EthApi == previous.EthApi) {
        nif->reloadSettings();
        return;
    }
    if (previous.EthEnable) StopNetwork();
    StartNetwork();
}
