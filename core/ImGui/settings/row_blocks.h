#pragma once
// Long pages (eight pads of bindings and macros) draw only the blocks of rows near the view. A block far
// above or below it is replaced by the space it took when last drawn, kept in the window's own storage;
// within one view height of the view every block is drawn, so that keyboard and pad navigation always find
// the next row. With a row observer installed every block is drawn, as every row must be reported.
// GS thread, inside the page's window.

namespace FullscreenUI {

// Whether rows spanning top..top+height (window content coordinates) reach within one view height of the
// view scroll..scroll+view.
bool BlockNearView(float top, float height, float scroll, float view);

class RowBlock {
public:
    // id names the block within the current ID scope.
    explicit RowBlock(const char* id);
    ~RowBlock();
    RowBlock(const RowBlock&) = delete;
    RowBlock& operator=(const RowBlock&) = delete;

    // False: the block's space is kept and its rows must not be drawn.
    bool Draw() const { return m_draw; }

private:
    unsigned int m_id = 0;
    float m_top = 0.0f;
    bool m_draw = true;
};

} // namespace FullscreenUI
