// The two faces compiled into the program, so the screens look the same on every machine.
#include "setup/ui/setup_fonts.h"

extern "C" const unsigned char qor_font_bold_begin[], qor_font_bold_end[];
extern "C" const unsigned char qor_font_book_begin[], qor_font_book_end[];

namespace qor_setup {

EmbeddedFont bold_face() {
    return {qor_font_bold_begin, size_t(qor_font_bold_end - qor_font_bold_begin)};
}

EmbeddedFont book_face() {
    return {qor_font_book_begin, size_t(qor_font_book_end - qor_font_book_begin)};
}

} // namespace qor_setup
