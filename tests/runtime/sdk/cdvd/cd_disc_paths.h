// The runtime's disc folder and image replaced for one test, put back afterwards.
#pragma once

#include "runtime/base/runtime_paths.h"

#include <filesystem>

class CdDiscPaths {
public:
    CdDiscPaths(const std::filesystem::path& root, const std::filesystem::path& image) : saved_(runtime_paths()) {
        RuntimePaths p = saved_;
        p.cdRoot = root;
        p.discImage = image;
        runtime_apply_string6(p);
    }
    ~CdDiscPaths() { runtime_apply_string6(saved_); }
    CdDiscPaths(const CdDiscPaths&) = delete;
    CdDiscPaths& operator=(const CdDiscPaths&) = delete;

private:
    RuntimePaths saved_;
};
