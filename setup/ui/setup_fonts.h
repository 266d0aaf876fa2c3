#pragma once
// The embedded TrueType data of the setup screens' two faces (bold for titles and menus, book for text).
#include <cstddef>

namespace qor_setup {

struct EmbeddedFont {
    const unsigned char* data;
    size_t size;
};

EmbeddedFont bold_face();
EmbeddedFont book_face();

} // namespace qor_setup
