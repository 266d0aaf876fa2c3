// The achievements client against a stand-in of the service: a python server on an ephemeral loopback port,
// started and stopped by each test in its own folder, with the settings layers, the cache folder, guest
// memory and the GS thread the client shows its pop-ups on.
#pragma once

#include "core/Achievements/Achievements.h"
#include "core/Achievements/AchievementsState.h"

#include "common/Console.h"
#include "common/INISettingsInterface.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace achievements_test {

// What the log's callback sink received while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<std::string> texts() const;
    bool has(const std::string& text) const;
    std::string joined() const;
};

class Server {
public:
    explicit Server(const std::filesystem::path& folder);
    ~Server();
    bool ok() const { return port_ > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request bodies received so far, one a line.
    std::vector<std::string> requests() const;
    void answer(const std::string& request, const std::string& json) const;
    void file(const std::string& path, const std::string& bytes) const;
    void hold(const std::string& request) const;
    void release(const std::string& request) const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class AchievementsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in "ann" with a token through Initialize and waits for the greeting (callers assert no fatal
    // failure).
    void start_logged_in();
    // A running VM whose game the service knows, loaded from a hash the client already has (no executable
    // to read).
    void load_known_game();
    // Polls the client until the condition holds (the server answers on its own threads). An answer that
    // never comes fails at the ceiling, naming what was awaited and what had arrived.
    ::testing::AssertionResult poll_until(const std::string& awaited, const std::function<bool()>& done);
    // What had arrived by a failed wait: the requests the server took and the lines the client logged.
    virtual std::string arrived() const;
    // Runs every job queued on the GS thread so far.
    void drain_gs();
    std::string secrets_file() const;

    qor_test::TempDir dir_{"qor-achievements"};
    std::unique_ptr<Server> server_;
    std::unique_ptr<INISettingsInterface> secrets_;
    std::unique_ptr<LogLines> log_;
};

// A game answer with the given achievements and leaderboards (JSON arrays).
std::string game_answer(u32 id, const std::string& achievements, const std::string& leaderboards = "[]",
                        const std::string& extra = "");

} // namespace achievements_test
