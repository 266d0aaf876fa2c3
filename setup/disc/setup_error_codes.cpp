/*
 * Finds a code's words by scanning the table; the first match wins, and no match gives empty
 * strings, not null.
 */
#include "setup/disc/setup_error_codes.h"

#include "setup/catalogue/setup_error_table.h"

namespace qor_setup {

SetupErrorWords setup_error_words(uint16_t code) {
    size_t count = 0;
    const SetupErrorEntry* table = setup_error_table(&count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].code == code) return {table[i].id, table[i].title};
    return {"", ""};
}

} // namespace qor_setup
