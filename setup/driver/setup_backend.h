#pragma once
// Everything the setup screens ask of the disc, the work folders and the prepare jobs goes through this
// interface; every call returns at once and slow work is polled.
#include "setup/driver/async_prepare.h"
#include "setup/model/setup_model.h"

#include <string>
#include <vector>

namespace qor_setup {

class SetupBackend {
public:
    virtual ~SetupBackend() = default;
    virtual qor_setup::SystemInfo system_facts() = 0;
    virtual void begin_discovery() = 0;
    // True once, when the discovery has finished and its images were appended.
    virtual bool poll_discovery(std::vector<qor_setup::FoundDisc>& discs) = 0;
    virtual bool find_resume(std::string& image, int32_t& percent) = 0;
    virtual void identify_candidate(const std::string& path) = 0;
    virtual bool poll_candidate(qor_setup::DiscCheckResult& identity, double& fraction) = 0;
    virtual void identify_image(const std::string& path) = 0;
    virtual void begin_prepare(const std::string& path) = 0;
    virtual void cancel_prepare() = 0;
    virtual void poll_job(PrepareStatus& status) = 0;
};

} // namespace qor_setup
