// A program's window on a private X server as a test watches it: the program's output read line by line,
// keys typed into the window with xdotool, and the window's picture taken with ImageMagick and compared.
#pragma once

#include "common/image/Image.h"
#include "tests/support/command.h"
#include "tests/support/process_runner.h"

#include <filesystem>
#include <string>

namespace qor_test {

// Reads the program's output until it holds the text after `from`, which then moves past it.
inline bool next_output_text(Process& p, size_t& from, const std::string& text) {
    for (int i = 0; i < 900; ++i) {
        const size_t at = p.output().find(text, from);
        if (at != std::string::npos) {
            from = at + text.size();
            return true;
        }
        p.wait_for_text("\x01", 0.1); // reads what came meanwhile
    }
    return false;
}

inline RGBA8Image window_screenshot(const std::string& window, const std::filesystem::path& png) {
    RGBA8Image img;
    if (run("import -window " + window + " " + quoted(png))) ImageLoadFromFile(&img, png.string().c_str());
    return img;
}

inline bool window_key(const std::string& window, const std::string& name) {
    return run("xdotool windowfocus --sync " + window + " key " + name);
}

// Pixels of the first `rows` rows (all with 0) whose colour differs by more than a little in any channel;
// pictures of different sizes differ everywhere.
inline size_t changed_pixels(const RGBA8Image& a, const RGBA8Image& b, u32 rows = 0) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return ~size_t(0);
    const size_t count = rows ? static_cast<size_t>(rows) * a.GetWidth() : a.GetPixels().size();
    size_t n = 0;
    for (size_t i = 0; i < count && i < a.GetPixels().size(); ++i)
        for (int c = 0; c < 24; c += 8) {
            const int d = int((a.GetPixels()[i] >> c) & 0xFF) - int((b.GetPixels()[i] >> c) & 0xFF);
            if (d > 24 || d < -24) {
                ++n;
                break;
            }
        }
    return n;
}

} // namespace qor_test
