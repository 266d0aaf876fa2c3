#pragma once
// The program's setup back end: free space, the prepare to resume, the discovery, and two workers: one for
// the disc image in use (its check, then its prepare) and one for the discovered candidates.
#include "setup/driver/async_prepare.h"
#include "setup/driver/setup_backend.h"
#include "setup/disc/disc_locate.h"

#include <future>

namespace qor_setup {

class RealBackend : public SetupBackend {
public:
    // has_avx2: the processor runs the translated code (the runtime's probe; the setup layer cannot ask).
    RealBackend(PrepareTarget target, bool has_avx2);
    ~RealBackend() override;

    qor_setup::SystemInfo system_facts() override;
    void begin_discovery() override;
    bool poll_discovery(std::vector<qor_setup::FoundDisc>& discs) override;
    bool find_resume(std::string& image, int32_t& percent) override;
    void identify_candidate(const std::string& path) override;
    bool poll_candidate(qor_setup::DiscCheckResult& identity, double& fraction) override;
    void identify_image(const std::string& path) override;
    void begin_prepare(const std::string& path) override;
    void cancel_prepare() override;
    void poll_job(PrepareStatus& status) override;

    PrepareTarget target;
    bool has_avx2;
    std::future<qor_setup::DiscoverResult> discovery;
    AsyncPrepare job;
    AsyncPrepare scan_job;
};

} // namespace qor_setup
