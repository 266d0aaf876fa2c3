#pragma once
// Codes of the setup error cards that the disc checks and the copy report.
#include <cstdint>

namespace qor_setup {

enum SetupErrorCode : uint16_t {
    kErrorNone = 0,
    kErrorNoFileDialog = 2,     // E-PICK-2
    kErrorNotGameFolder = 3,    // E-PICK-3
    kErrorCannotRead = 5,       // E-FILE-1
    kErrorFileGone = 6,         // E-FILE-2
    kErrorFileEmpty = 7,        // E-FILE-3
    kErrorIncomplete = 8,       // E-FILE-4
    kErrorDownloading = 9,      // E-FILE-5
    kErrorCompressed = 10,      // E-FORMAT-1
    kErrorZipUnusable = 11,     // E-FORMAT-2
    kErrorPatchFile = 12,       // E-FORMAT-3
    kErrorAnotherGame = 13,     // E-DISC-1
    kErrorGameCube = 14,        // E-DISC-2
    kErrorNotDiscImage = 15,    // E-DISC-3
    kErrorOtherProgram = 16,    // E-DISC-4
    kErrorUnknownData = 17,     // E-DISC-5
    kErrorDamagedFiles = 18,    // E-DISC-6
    kErrorReadingStopped = 19,  // E-READ-1
    kErrorPreparingPaused = 31, // E-SPACE-2
    kErrorUserFolder = 32,      // E-SYS-1
    kErrorOutOfMemory = 38,     // E-MEM-3
    kErrorToolsMissing = 50,    // E-TOOLS-1
    kErrorTranslateFailed = 51, // E-TOOLS-2
    kErrorResultMismatch = 52,  // E-BUILD-1
    kErrorBuildFailed = 53,     // E-BUILD-2
    kErrorToolCrashed = 54,     // E-BUILD-3
    kErrorAlreadyOpen = 74,     // E-LIFE-5
    kErrorFilesChanged = 77,    // E-LIFE-8
};

// The id and title of a code's setup error card; both empty for code 0 and for codes of no card.
struct SetupErrorWords {
    const char* id;
    const char* title;
};
SetupErrorWords setup_error_words(uint16_t code);

} // namespace qor_setup
