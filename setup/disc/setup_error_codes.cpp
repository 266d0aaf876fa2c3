#include "setup/disc/setup_error_codes.h"

namespace qor_setup {

SetupErrorWords setup_error_words(uint16_t code) {
    struct Card {
        uint16_t code;
        SetupErrorWords words;
    };
    static constexpr Card kCards[] = {
        {kErrorNoFileDialog, {"E-PICK-2", "No system file dialog"}},
        {kErrorNotGameFolder, {"E-PICK-3", "Not the game's folder"}},
        {kErrorCannotRead, {"E-FILE-1", "Can't read the file"}},
        {kErrorFileGone, {"E-FILE-2", "The file is gone"}},
        {kErrorFileEmpty, {"E-FILE-3", "The file is empty"}},
        {kErrorIncomplete, {"E-FILE-4", "The disc image is incomplete"}},
        {kErrorDownloading, {"E-FILE-5", "Still downloading"}},
        {kErrorCompressed, {"E-FORMAT-1", "Compressed disc format"}},
        {kErrorZipUnusable, {"E-FORMAT-2", "Can't use this zip file"}},
        {kErrorPatchFile, {"E-FORMAT-3", "A patch file"}},
        {kErrorAnotherGame, {"E-DISC-1", "Another game"}},
        {kErrorGameCube, {"E-DISC-2", "The GameCube version"}},
        {kErrorNotDiscImage, {"E-DISC-3", "Not a disc image"}},
        {kErrorOtherProgram, {"E-DISC-4", "Different program file"}},
        {kErrorUnknownData, {"E-DISC-5", "Game data we don't recognise"}},
        {kErrorDamagedFiles, {"E-DISC-6", "Damaged files on the image"}},
        {kErrorReadingStopped, {"E-READ-1", "Reading stopped"}},
        {kErrorPreparingPaused, {"E-SPACE-2", "Preparing paused"}},
        {kErrorUserFolder, {"E-SYS-1", "Can't write to your user folder"}},
        {kErrorOutOfMemory, {"E-MEM-3", "Ran out of memory"}},
        {kErrorToolsMissing, {"E-TOOLS-1", "Program files missing or damaged"}},
        {kErrorTranslateFailed, {"E-TOOLS-2", "Translating the code failed"}},
        {kErrorResultMismatch, {"E-BUILD-1", "The result doesn't match"}},
        {kErrorBuildFailed, {"E-BUILD-2", "A build step failed"}},
        {kErrorToolCrashed, {"E-BUILD-3", "A build tool crashed"}},
        {kErrorAlreadyOpen, {"E-LIFE-5", "Already open"}},
        {kErrorFilesChanged, {"E-LIFE-8", "Game files changed"}},
    };
    for (const Card& card : kCards)
        if (card.code == code) return card.words;
    return {"", ""};
}

} // namespace qor_setup
