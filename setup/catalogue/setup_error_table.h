#pragma once
// The setup error catalogue: one entry per problem the setup and prepare pipeline can show the user.
#include <cstddef>
#include <cstdint>

namespace qor_setup {

// An entry with an empty button is a silent event, never shown as a card; texts are never null.
struct SetupErrorEntry {
    uint16_t code;
    const char* id;
    const char* title;
    const char* body;
    const char* advice;
    const char* button;
};

inline constexpr size_t kSetupErrorCount = 59;
// "Not a disc image": the card of a refusal without a code, and of any code the catalogue does not hold.
inline constexpr uint16_t kCodeNotDiscImage = 15;

// The first entry of the table, in ascending code order; stores the entry count when asked.
const SetupErrorEntry* setup_error_table(size_t* count);
// The entry whose code equals the low 16 bits of code, else the entry of kCodeNotDiscImage.
const SetupErrorEntry& find_setup_error(uint32_t code);

} // namespace qor_setup
