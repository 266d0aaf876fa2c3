/*
 * Wraps the C++ temporary folder in an opaque handle for C callers, turning exceptions into null.
 */
#include "tests/support/temp_dir_c.h"

#include <exception>
#include <new>
#include <string>

#include "tests/support/temp_dir.h"

struct QorTestTempDir {
    explicit QorTestTempDir(const char* prefix) : dir(prefix), path(dir.path().string()) {}
    // Declared before path, whose initializer reads it.
    qor_test::TempDir dir;
    std::string path;
};

extern "C" QorTestTempDir* qor_test_temp_dir_make(const char* prefix) {
    try {
        return new QorTestTempDir(prefix && *prefix ? prefix : "qor-test");
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" const char* qor_test_temp_dir_path(const QorTestTempDir* dir) {
    // The pointer stays valid until the handle is removed.
    return dir ? dir->path.c_str() : nullptr;
}

extern "C" void qor_test_temp_dir_remove(QorTestTempDir* dir) {
    delete dir;
}
