#pragma once
// Replays a text script of events against a texture cache over the real local memory and prints the
// cache's state after each step; the tests compare the print with the expected one.

#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_fake_device.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_test_renderer.h"

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class TcReplay {
public:
    // On its own fake device.
    TcReplay();
    // On a device the caller owns and keeps open for the replay's life; the fake's call log and counters are
    // then left out of the print, and failure injection is refused.
    explicit TcReplay(GSDevice& device);
    ~TcReplay();

    // Runs every line; the print of the whole script.
    std::string Run(std::istream& script);
    // One line: its echo and the state after it, or the error that stopped it.
    std::string RunLine(const std::string& line);
    bool Failed() const { return m_failed; }

    TcFakeDevice& Device() { return *m_fake; }
    TcTestRenderer& Renderer() { return *m_renderer; }
    GSTextureCache& Cache() { return *m_cache; }
    std::string State();
    // The texture's name in the print: its number in the order the device made textures, whatever the device.
    std::string Name(const GSTexture* t) const;

private:
    using Args = std::vector<std::string>;
    using Handler = std::function<void(const Args&, std::ostringstream&)>;

    void Start();
    void AddCommands();
    GSTextureCache::Target* FindTarget(const std::string& type, const std::string& base);
    GSTextureCache::Source* FindSource(const std::string& base);
    // Live sources (and the detached one) in the order they were made.
    std::vector<GSTextureCache::Source*> SortedSources();

    TcFakeDevice& Fake(const char* command);

    std::unique_ptr<TcFakeDevice> m_fake;
    GSDevice* m_dev;
    std::map<const GSTexture*, u32> m_names;
    u32 m_next_name = 1;
    std::unique_ptr<TcTestRenderer> m_renderer;
    std::unique_ptr<GSTextureCache> m_cache;
    std::map<std::string, Handler> m_commands;
    bool m_failed = false;
    bool m_quiet = false;
};

// Parse helpers the commands share; each throws std::invalid_argument with the offending word.
u32 tc_parse_u32(const std::string& s);
int tc_parse_int(const std::string& s);
float tc_parse_float(const std::string& s);
u32 tc_parse_psm(const std::string& s);
std::string tc_psm_name(u32 psm);
