// A fresh folder of the test's own under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace qor_test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qor-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace qor_test
