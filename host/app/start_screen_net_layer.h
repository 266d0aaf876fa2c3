// Hosting and joining behind the start screen: a netplay session, the router's port mapping on a worker, and
// everything that happens as events the start-screen model collects each frame.
#pragma once

#include "net/session/netplay.h"
#include "net/start_model/start_screen_net.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor_host {

class StartScreenNetLayer : public qor_net::StartScreenNet {
public:
    StartScreenNetLayer(std::string build_id, std::string boot_path, int delay_override);
    ~StartScreenNetLayer() override;
    StartScreenNetLayer(const StartScreenNetLayer&) = delete;
    StartScreenNetLayer& operator=(const StartScreenNetLayer&) = delete;

    void host(uint16_t port, int players, std::string name, int delay) override;
    void join(std::string address, std::string name) override;
    void start_game() override;
    void leave() override;
    void poll(std::vector<qor_net::StartScreenNetEvent>& events) override;

    // The started session, with its port mapping: from here on the caller closes both.
    std::unique_ptr<qor_net::Netplay> take_session();
    const qor_net::StartInfo& start_info() const { return start_; }

private:
    void wait_for_worker();
    void reset();
    void queue(qor_net::StartScreenNetEvent event);
    uint64_t fingerprint();
    qor_net::NetplayConfig session_config(bool hosting, int players, int delay, const std::string& address) const;
    void compare_players(std::vector<qor_net::StartScreenNetEvent>& events);

    std::string build_id_;
    std::string boot_path_;
    int delay_override_ = 0;
    std::unique_ptr<qor_net::Netplay> session_;
    qor_net::StartInfo start_;
    bool hosting_ = false;
    bool stopped_ = false;
    bool joined_announced_ = false;
    bool mapping_held_ = false; // under mutex_
    int own_slot_ = -1;
    std::string player_name_;
    std::vector<qor_net::LobbyPlayer> last_players_;
    std::thread worker_;
    std::mutex mutex_;
    std::vector<qor_net::StartScreenNetEvent> queue_; // under mutex_
};

// The end of an online game told in the log and in a message box.
void show_online_error(const std::string& text, bool box);

// A failure of the lobby as the event the model shows.
qor_net::StartScreenNetEvent lobby_failure_event(const std::string& text);

} // namespace qor_host
