/*
 * Keeps the setup's messages in one table fixed at compile time and finds them by number. Callers
 * either walk the whole table through setup_error_table or ask find_setup_error for one entry,
 * which answers an unknown number with a fallback row instead of an error. Both hand out the
 * table's own constant rows, so nothing is allocated and nothing has to be freed. The order of the
 * rows is checked while compiling, so a misplaced or repeated number stops the build.
 */
#include "setup/catalogue/setup_error_table.h"

namespace qor_setup {
namespace {

// A row holds the number, the short tag, a title, what happened, what to do about it and a button
// label. Rows with a title alone, such as 1 and 20, leave the last three texts empty, so a caller
// has to expect empty strings. Words in braces, such as {name} or {percent}, are stored as they
// stand; nothing here fills them in. Rows follow the number and not the tag: E-SYS-5 is 42 and
// comes after E-POWER-3, which is 41. Gaps are allowed, as between 22 and 30 or 59 and 70.
constexpr SetupErrorEntry kTable[kSetupErrorCount] = {
    {1, "E-PICK-1", "Picker cancelled", "", "", ""},
    {2, "E-PICK-2", "No system file dialog", "", "", ""},
    {3, "E-PICK-3", "Not the game's folder", "It needs both SYSTEM.CNF and QRVX_318.04.",
     "Choose the folder that holds them, or a disc image.", "CHOOSE ANOTHER DISC"},
    {4, "E-PICK-4", "Several files dropped", "", "", ""},
    {5, "E-FILE-1", "Can't read the file", "{name} can't be opened for reading.",
     "Check that the file is yours to read, or copy it somewhere else and choose the copy.", "CHOOSE ANOTHER DISC"},
    {6, "E-FILE-2", "The file is gone", "{name} isn't there any more. Was a USB drive removed?",
     "Plug the drive in again, or choose the file again.", "TRY AGAIN"},
    {7, "E-FILE-3", "The file is empty", "{name} holds no data at all.",
     "Make the disc image again from your disc, or choose another one.", "CHOOSE ANOTHER DISC"},
    {8, "E-FILE-4", "The disc image is incomplete", "{have} GB of {total} GB. It may still be downloading.",
     "Wait for the download to finish, then try again.", "TRY AGAIN"},
    {9, "E-FILE-5", "Still downloading", "{name} is still being written by another program.",
     "Wait until the download or copy has finished, then try again.", "TRY AGAIN"},
    {10, "E-FORMAT-1", "Compressed disc format", "{name} is in a compressed format we don't read ({container}).",
     "Turn it back into an .iso file with the tool that made it, then choose that.", "CHOOSE ANOTHER DISC"},
    {11, "E-FORMAT-2", "Can't use this zip file", "The zip file doesn't hold one disc image we can read.",
     "Unpack it and choose the .iso file inside.", "CHOOSE ANOTHER DISC"},
    {12, "E-FORMAT-3", "A patch file", "{name} is a patch, not a disc image.",
     "Apply the patch to your disc image first, then choose the patched image.", "CHOOSE ANOTHER DISC"},
    {13, "E-DISC-1", "Another game", "This is {serial}, not Ombrelune (QRVX-31804).",
     "Choose the image of the PlayStation 2 disc QRVX-31804.", "CHOOSE ANOTHER DISC"},
    {14, "E-DISC-2", "The GameCube version", "Only the PlayStation 2 version works here.",
     "Choose the image of the PlayStation 2 disc (Japan, QRVX-31804).", "CHOOSE ANOTHER DISC"},
    {15, "E-DISC-3", "Not a disc image", "Its contents aren't in any disc format we read.",
     "Choose a file made from your PlayStation 2 disc, usually .iso.", "CHOOSE ANOTHER DISC"},
    {16, "E-DISC-4", "Different program file",
     "Its program file differs from the Japanese release (QRVX-31804). Was it patched?",
     "Use an image of the unmodified disc, or one with the English fan translation.", "CHOOSE ANOTHER DISC"},
    {17, "E-DISC-5", "Game data we don't recognise", "It will probably work.",
     "For online play, both players need the same files.", "USE IT ANYWAY"},
    {18, "E-DISC-6", "Damaged files on the image", "Some files on this image are damaged ({file}).",
     "Make the disc image again from your disc, or choose another one.", "CHOOSE ANOTHER DISC"},
    {19, "E-READ-1", "Reading stopped", "Reading stopped at {percent} % ({reason}).",
     "Check the drive or cable. Files already read are kept.", "TRY AGAIN"},
    {20, "E-READ-2", "Slow or network media", "", "", ""},
    {21, "E-READ-3", "Compressed input", "", "", ""},
    {22, "E-READ-4", "Long or non-ASCII path", "", "", ""},
    {30, "E-SPACE-1", "Not enough space", "Preparing needs {gb} GB free and there is less.",
     "Free up space; the button turns on by itself when there is room.", "CONTINUE"},
    {31, "E-SPACE-2", "Preparing paused", "Your disk is full. Free up {gb} GB. Nothing was lost.",
     "Delete something, then continue; preparing picks up where it stopped.", "CONTINUE"},
    {32, "E-SYS-1", "Can't write to your user folder",
     "The folder for the game's files can't be written to, or HOME is not set.",
     "Fix the folder's permissions, or set QOR_USER_DIR to a folder you own.", "TRY AGAIN"},
    {33, "E-SYS-2", "Programs can't run from here",
     "Your home folder is mounted noexec, which stops programs from running in it.",
     "Set QOR_USER_DIR to a folder on a disk that allows programs.", "TRY AGAIN"},
    {34, "E-SYS-3", "Your folder is on the network", "The game's files would be kept on a network drive, which is slow.",
     "Continue if you like, or set QOR_USER_DIR to a folder on this PC.", "CONTINUE"},
    {35, "E-SYS-4", "Small temporary folder", "", "", ""},
    {36, "E-MEM-1", "Low memory", "This PC has little memory, so preparing will take much longer than usual.",
     "Close other programs. You can leave it running overnight.", "CONTINUE"},
    {37, "E-MEM-2", "Waiting for free memory", "Preparing waits until other programs give back some memory.",
     "Close programs you don't need; preparing goes on by itself.", "CONTINUE"},
    {38, "E-MEM-3", "Ran out of memory", "This PC ran out of memory while preparing.",
     "Close other programs, then try again. Nothing done so far was lost.", "TRY AGAIN"},
    {39, "E-POWER-1", "Running on battery", "Preparing uses a lot of power and may drain the battery.",
     "Plug in the charger, or prepare anyway.", "PREPARE ANYWAY"},
    {40, "E-POWER-2", "Suspend", "", "", ""},
    {41, "E-POWER-3", "Clock jump", "", "", ""},
    {42, "E-SYS-5", "This PC is too old", "This processor lacks AVX2, which the game needs.",
     "Run it on a PC with an AVX2 processor (made after about 2013).", "QUIT"},
    {50, "E-TOOLS-1", "Program files missing or damaged",
     "Some of the tools that come with this program can't be found or read.",
     "Download this program again and replace the old copy.", "QUIT"},
    {51, "E-TOOLS-2", "Translating the code failed", "The game's code could not be translated for this PC.",
     "Try again; if it fails again, copy the report and send it to us.", "TRY AGAIN"},
    {52, "E-BUILD-1", "The result doesn't match", "The prepared game differs from what it should be.",
     "Prepare it again; files already checked are kept.", "PREPARE AGAIN"},
    {53, "E-BUILD-2", "A build step failed", "A part of the game failed to build. We run it again on its own.",
     "Wait; if it fails again, copy the report and send it to us.", "TRY AGAIN"},
    {54, "E-BUILD-3", "A build tool crashed", "One of the build tools stopped unexpectedly.",
     "Try again; if it crashes again, copy the report and send it to us.", "TRY AGAIN"},
    {55, "E-BUILD-4", "A build step got stuck", "A build step stopped making progress and was ended.",
     "Close other busy programs, then try again.", "TRY AGAIN"},
    {56, "E-BUILD-5", "Linking the game failed", "The built parts of the game could not be joined together.",
     "Try again; if it fails again, copy the report and send it to us.", "TRY AGAIN"},
    {57, "E-BUILD-6", "Doesn't match the reference build", "The built game differs from the reference build.",
     "Prepare it again from your disc image.", "PREPARE AGAIN"},
    {58, "E-BUILD-7", "The game won't start", "It failed to load, so we prepare it again.",
     "Wait; this takes about as long as the first time.", "CONTINUE"},
    {59, "E-BUILD-8", "The game crashed after an update", "It crashed right after loading the new version.",
     "Prepare it again from your disc image.", "PREPARE AGAIN"},
    {70, "E-LIFE-1", "Cancel", "", "", ""},
    {71, "E-LIFE-2", "Stop preparing?", "Your progress is saved.", "Keep preparing, or stop now and continue next time.",
     "KEEP PREPARING"},
    {72, "E-LIFE-3", "Stopped without warning", "", "", ""},
    {73, "E-LIFE-4", "Leftover build tools", "", "", ""},
    {74, "E-LIFE-5", "Already open", "Ombrelune is already open, or preparing in another window.",
     "Switch to the other window; only one can run at a time.", "OK"},
    {75, "E-LIFE-6", "Settings file rebuilt", "", "", ""},
    {76, "E-LIFE-7", "Part of your data is missing", "", "", ""},
    {77, "E-LIFE-8", "Game files changed", "Some of the prepared game's files were changed or removed.",
     "Repair them from your disc image; your saves are kept.", "REPAIR"},
    {78, "E-LIFE-9", "The disc image is gone", "The disc image you prepared from isn't there any more.",
     "The game is prepared and plays without it.", "PLAY"},
    {79, "E-LIFE-10", "Updating your game", "A new version of this program needs to prepare the game again.",
     "Continue; your saves and settings are kept.", "CONTINUE"},
    {80, "E-LIFE-11", "Old versions", "", "", ""},
    {81, "E-NET-1", "Different game version", "The other player's game files differ from yours.",
     "Both players need the same disc image and the same version of this program.", "OK"},
    {82, "E-NET-2", "Report cleaned", "", "", ""},
    {83, "E-LIFE-12", "Memory cards", "", "", ""},
};

// Compares each row with the one before it and accepts only a strictly higher number: 22 followed
// by 30 passes, while 42 followed by 42 or by 41 fails. Being constexpr, it can run inside the
// static_assert below and costs nothing at run time.
constexpr bool ascending_codes() {
    // Starts at 1 because row 0 has no row before it.
    for (size_t i = 1; i < kSetupErrorCount; ++i)
        if (kTable[i - 1].code >= kTable[i].code) return false;
    return true;
}
// This also guards the row count. If kSetupErrorCount is larger than the number of rows written,
// the rest are filled with zeros, and a number 0 after 83 breaks the order; if it is smaller, the
// table itself does not compile. Adding a row therefore means raising the count too. A repeated
// number has to be refused because the search below returns the first match and would not reach
// the second.
static_assert(ascending_codes(), "the catalogue is kept in ascending code order");

} // namespace

// Returns the first row; the rows lie one after another, so a caller can index up to count - 1.
// The pointer stays valid for the whole run. A caller that does not need the length may pass null.
const SetupErrorEntry* setup_error_table(size_t* count) {
    if (count != nullptr) *count = kSetupErrorCount;
    return kTable;
}

// Returns a reference, so callers have no null to check. The search reads the rows one by one and
// does not rely on their order, which is enough for a table this small.
const SetupErrorEntry& find_setup_error(uint32_t code) {
    // Only the low 16 bits select the row, so whatever the caller keeps in the upper half is
    // ignored: 0x0001000F is looked up as 0x000F, which is 15.
    const uint16_t low = uint16_t(code & 0xFFFF);
    // Filled during the same pass, so an unknown number needs no second search. The row for
    // kCodeNotDiscImage has to stay in the table, as the last line relies on having found it.
    const SetupErrorEntry* fallback = nullptr;
    for (const SetupErrorEntry& entry : kTable) {
        // Tested before the fallback, so a known number returns at once, kCodeNotDiscImage
        // included.
        if (entry.code == low) return entry;
        if (entry.code == kCodeNotDiscImage) fallback = &entry;
    }
    // Reached only when no row matched, for example with 0, or with 23, which falls in the gap
    // between 22 and 30.
    return *fallback;
}

} // namespace qor_setup
