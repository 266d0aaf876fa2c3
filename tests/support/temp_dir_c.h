/* The shared temporary folder for tests written in C: made fresh, removed with everything in it. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QorTestTempDir QorTestTempDir;

/* A new folder "<prefix>-XXXXXX" under the system's temporary folder, or null when it cannot be made. */
QorTestTempDir* qor_test_temp_dir_make(const char* prefix);
const char* qor_test_temp_dir_path(const QorTestTempDir* dir);
/* Removes the folder and its contents and frees the handle (null is ignored). */
void qor_test_temp_dir_remove(QorTestTempDir* dir);

#ifdef __cplusplus
}
#endif
