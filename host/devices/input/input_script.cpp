/*
 * Turns script text into a frame-sorted list of commands, then plays that list back as four pad
 * states per frame. Text goes line by line through parse_line, which appends either one command or
 * one error, and finish_input_script then sorts the commands or, if there was an error, drops them
 * all. InputScriptPlayer::step consumes the sorted list with an index that only moves forward,
 * keeping held buttons, tap ends and stick positions between calls. The player reads the script
 * through a pointer, so the script must outlive it and keep its commands unchanged while it plays.
 */
#include "host/devices/input/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

namespace qor_host {
namespace {

// The args count is exact for commands that go through check_args, and the description completes
// its error messages, as in "'tap' needs a button and a number of frames". The osd text can have
// more words, so that branch counts for itself.
struct CommandSpec {
    const char* word;
    size_t args;
    const char* description;
};
const CommandSpec kCommands[] = {
    {"tap", 2, "a button and a number of frames"},
    {"press", 1, "a button"},
    {"release", 1, "a button"},
    {"stick", 3, "LEFT or RIGHT and two numbers between -1 and 1"},
    {"shot", 1, "a name"},
    {"gsdump", 2, "a name and a number of frames"},
    {"capture", 2, "a name and a number of frames"},
    {"osd", 3, "a key, a number of seconds and a text"},
    {"quit", 0, ""},
};

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// Takes plain digits only, so a sign, a space or an empty string gives nullopt.
std::optional<uint64_t> parse_u64(const std::string& s) {
    if (!all_digits(s)) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v never wraps. With v at 1844674407370955161, a digit 5
        // still fits and gives UINT64_MAX, while a digit 6 is refused.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}
std::optional<float> parse_position(std::string s) {
    // One leading plus is dropped, so "+0.5" reads as 0.5, and a lone "+" becomes empty and is
    // refused.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
    // Decimal only: no hexadecimal, infinities or NaN.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    // strtod reports overflow and underflow only through errno, which it never clears itself, so a
    // value left by an earlier call would reject a good number.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The end test refuses trailing characters, as in "0.5-", and the range is written as a
    // negated "inside" test so that a NaN would fail it too.
    if (errno || !end || *end != '\0' || !(v >= -1.0 && v <= 1.0)) return std::nullopt;
    return static_cast<float>(v);
}
// The file's name, this and its ending, must fit the 255 bytes of a folder entry.
constexpr size_t kMaxShotName = 200;

// The allowed characters leave out path separators, and the leading dot is refused, so a name can
// be neither "." nor ".." nor lead into another folder.
bool valid_shot_name(const std::string& n) {
    if (n.empty() || n[0] == '.' || n.size() > kMaxShotName) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// Starts with the quote that closes the button name opened by the "unknown button" message.
const char* kButtonList =
    "' (UP DOWN LEFT RIGHT CROSS CIRCLE SQUARE TRIANGLE L1 L2 R1 R2 START SELECT L3 R3)";

// Parses one line; appends a command or an error. base: frame of the last accepted command.
void parse_line(const std::string& raw, int32_t line_no, uint64_t& base, InputScript& out) {
    // Everything from the first '#' is a comment, even inside an osd text. Without a '#', find
    // gives npos and substr keeps the whole line.
    std::string text = raw.substr(0, raw.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                   std::istream_iterator<std::string>()};
    // Blank and comment-only lines are neither a command nor an error, and they leave base alone.
    if (words.empty()) return;
    // Records the error under this line's number. Each caller returns straight after it, so a line
    // yields at most one error and never a command as well.
    auto fail = [&](std::string msg) { out.errors.push_back({line_no, std::move(msg)}); };

    uint64_t frame;
    const std::string& fw = words[0];
    if (auto abs = parse_u64(fw)) {
        frame = *abs;
    } else if (fw.size() > 1 && fw[0] == '+' && parse_u64(fw.substr(1)) &&
               *parse_u64(fw.substr(1)) <= UINT64_MAX - base) {
        // Relative to the last accepted command in file order, not in frame order: after a command
        // at 600, "+30" means 630. The condition above has already ruled out a sum beyond
        // UINT64_MAX.
        frame = base + *parse_u64(fw.substr(1));
    } else {
        return fail(
            "expected a frame number (such as 600, or +30 for 30 frames after the previous command), got '" +
            fw + "'");
    }
    if (words.size() < 2) return fail("missing command after the frame");

    size_t next = 1;
    int32_t player = 0;
    bool prefixed = false;
    std::string command;
    const std::string& w1 = words[1];
    // A digit after the P and a colon somewhere in the word are both needed, so "press" or "P1"
    // alone is taken as a command word and not as a prefix.
    if (w1.size() >= 2 && (w1[0] == 'P' || w1[0] == 'p') && std::isdigit(static_cast<unsigned char>(w1[1])) &&
        w1.find(':') != std::string::npos) {
        const size_t colon = w1.find(':');
        const std::string digits = w1.substr(1, colon - 1);
        // The text between P and the colon must be exactly one digit from 1 to 4, so "P12:" and
        // "P5:" fail here. The stored player counts from 0, which makes P1 player 0.
        if (digits.size() != 1 || digits[0] < '1' || digits[0] > '4')
            return fail("unknown player prefix '" + w1.substr(0, colon + 1) + "' (only P1: to P4:)");
        player = digits[0] - '1';
        prefixed = true;
        // Both "P1:tap" and "P1: tap" are accepted. In the first the command is the rest of the
        // same word and arguments start at word 2, in the second they start at word 3.
        if (colon + 1 < w1.size()) {
            command = w1.substr(colon + 1);
            next = 2;
        } else if (words.size() > 2) {
            command = words[2];
            next = 3;
        } else {
            return fail("missing command after the player prefix");
        }
    } else {
        command = w1;
        next = 2;
    }
    const std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
    // Only the lowered copy is compared, while the error message shows the word as it was typed.
    const std::string cmd = lower(command);
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& c : kCommands)
        if (cmd == c.word) spec = &c;
    if (!spec) return fail("unknown command '" + command + "' (tap press release stick shot quit)");

    // Reports the first problem itself, so callers only need to return on false. When there are
    // too many arguments, args[spec->args] is the first surplus one.
    auto check_args = [&]() -> bool {
        if (args.size() < spec->args) {
            fail(std::string("'") + spec->word + "' needs " + spec->description);
            return false;
        }
        if (args.size() > spec->args) {
            fail("unexpected extra argument '" + args[spec->args] + "' after '" + spec->word + " " +
                 spec->description + "'");
            return false;
        }
        return true;
    };

    InputScriptCommand c;
    c.frame = frame;
    c.player = player;
    c.line = line_no;
    if (cmd == "osd") {
        // The text is the rest of the line.
        if (prefixed) return fail("'osd' is not per player: remove the player prefix");
        if (args.size() < 3) return fail("'osd' needs a key, a number of seconds and a text");
        const std::string& secs = args[1];
        char* end = nullptr;
        const double s = std::strtod(secs.c_str(), &end);
        // The negated comparison also refuses NaN, and the upper limit refuses infinity.
        if (secs.empty() || *end != 0 || !(s > 0.0) || s > 3600.0)
            return fail("the seconds of 'osd' must be a number above 0 and at most 3600, got '" + secs + "'");
        c.type = InputScriptCommand::kMessage;
        c.name = args[0];
        c.x = static_cast<float>(s);
        // The words are joined again with single spaces, so runs of blanks in the script's text
        // shrink to one.
        for (size_t i = 2; i < args.size(); ++i) c.text += (i > 2 ? " " : "") + args[i];
    } else if (cmd == "gsdump" || cmd == "capture") {
        // A recording of the GS: its name and how many frames it lasts.
        const bool dump = cmd == "gsdump";
        // The longest length depends on the command: 3600 frames for a dump, 36000 for a capture.
        // Both fit the 32-bit frames field.
        const uint64_t most = dump ? 3600 : 36000;
        if (prefixed) return fail("'" + cmd + "' is not per player: remove the player prefix");
        if (!check_args()) return;
        if (!valid_shot_name(args[0]))
            return fail(std::string("invalid ") + (dump ? "dump" : "capture") + " name '" + args[0] +
                        "' (letters, digits, '_', '-' and '.', not starting with '.', at most 200 characters)");
        auto n = parse_u64(args[1]);
        if (!n || *n < 1 || *n > most)
            return fail("the number of frames of '" + cmd + "' must be a whole number from 1 to " +
                        std::to_string(most) + ", got '" + args[1] + "'");
        c.type = dump ? InputScriptCommand::kGsDump : InputScriptCommand::kCapture;
        c.name = args[0];
        c.frames = static_cast<uint32_t>(*n);
    } else if (cmd == "shot" || cmd == "quit") {
        if (prefixed) return fail("'" + cmd + "' is not per player: remove the player prefix");
        if (!check_args()) return;
        if (cmd == "shot") {
            if (!valid_shot_name(args[0]))
                return fail("invalid shot name '" + args[0] +
                            "' (letters, digits, '_', '-' and '.', not starting with '.', at most 200 characters)");
            c.type = InputScriptCommand::kShot;
            c.name = args[0];
        } else {
            c.type = InputScriptCommand::kQuit;
        }
    } else if (cmd == "stick") {
        if (!check_args()) return;
        const std::string side = lower(args[0]);
        if (side != "left" && side != "right")
            return fail("the first argument of 'stick' must be LEFT or RIGHT, got '" + args[0] + "'");
        // Both numbers are parsed before either is checked, so one message can show the pair.
        auto x = parse_position(args[1]), y = parse_position(args[2]);
        if (!x || !y)
            return fail("the position of 'stick' must be two numbers between -1 and 1, got '" + args[1] +
                        " " + args[2] + "'");
        c.type = InputScriptCommand::kStick;
        c.side = side == "right" ? 1 : 0;
        c.x = *x;
        c.y = *y;
    } else {
        if (!check_args()) return;
        auto button = pad_button_from_name(args[0]);
        if (!button) return fail("unknown button '" + args[0] + kButtonList);
        // The index is 0 to 15, which lets step use it as a bit number and as an index into
        // hold_until.
        c.button = static_cast<uint8_t>(*button);
        if (cmd == "tap") {
            auto n = parse_u64(args[1]);
            // The upper limit is the largest value of the 32-bit frames field, so the cast below
            // loses nothing. Zero is refused because such a tap would never show as pressed.
            if (!n || *n < 1 || *n > 4294967295ull)
                return fail("the number of frames of 'tap' must be a whole number of at least 1, got '" +
                            args[1] + "'");
            c.type = InputScriptCommand::kTap;
            c.frames = static_cast<uint32_t>(*n);
        } else {
            c.type = cmd == "press" ? InputScriptCommand::kPress : InputScriptCommand::kRelease;
        }
    }
    out.commands.push_back(std::move(c));
    // Reached only by accepted lines, so a faulty line does not shift later "+N" frames.
    base = frame;
}

void finish_input_script(InputScript& s) {
    // One error discards the whole script, so a partly valid script never plays. The errors stay
    // for the caller to show.
    if (!s.errors.empty()) {
        s.ok = false;
        s.commands.clear();
        s.players_mask = 0;
        return;
    }
    // Lines may stand in any frame order in the file. Stability matters for equal frames: a press
    // followed by a release on frame 100 must run in that order, or the button would stay held.
    std::stable_sort(
        s.commands.begin(), s.commands.end(),
        [](const InputScriptCommand& a, const InputScriptCommand& b) { return a.frame < b.frame; });
    for (const InputScriptCommand& c : s.commands)
        if (c.type <= InputScriptCommand::kStick) s.players_mask |= static_cast<uint8_t>(1u << c.player);
    s.ok = true;
}

} // namespace

InputScript parse_input_script(const std::string& text) {
    InputScript s;
    uint64_t base = 0;
    int32_t line_no = 0;
    // An editor's UTF-8 byte-order mark is not part of the first line.
    size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // Uses <= so that empty text still passes through once. Text ending in a newline gives one
    // more empty line, which parse_line ignores.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Drops the carriage return of CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++line_no;
        parse_line(line, line_no, base, s);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    finish_input_script(s);
    return s;
}

InputScript load_input_script(const std::string& path) {
    InputScript unreadable;
    unreadable.errors.push_back({0, "cannot read the input script '" + path + "'"});
    std::error_code ec;
    // A folder cannot be read as text and a named pipe would block the start.
    if (!std::filesystem::is_regular_file(path, ec)) return unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return unreadable;
    return parse_input_script(text);
}

std::string format_input_script_error(const InputScriptError& e) {
    if (e.line <= 0) return e.message;
    return "line " + std::to_string(e.line) + ": " + e.message;
}

uint64_t input_script_last_frame(const InputScript& s) {
    // The list is sorted, so the last command has the highest frame. An empty or rejected script
    // gives 0.
    return s.commands.empty() ? 0 : s.commands.back().frame;
}

std::vector<const InputScriptCommand*> input_script_dumps_at_start(const InputScript& s) {
    std::vector<const InputScriptCommand*> out;
    // The returned pointers refer into s.commands, so they are valid only while that script lives
    // and its list is not changed.
    for (const InputScriptCommand& c : s.commands)
        if (c.type == InputScriptCommand::kGsDump && c.frame == 0) out.push_back(&c);
    return out;
}

InputScriptFrame InputScriptPlayer::step(uint64_t frame) {
    InputScriptFrame out;
    // Time never runs backwards: a smaller frame than before is treated as the latest one seen.
    current_ = std::max(current_, frame);
    const auto& cmds = script_->commands;
    // Catches up on all commands due by now, so a caller that skips frames still gets each shot or
    // message once, in the first step at or after its frame.
    while (next_ < cmds.size() && cmds[next_].frame <= current_) {
        const InputScriptCommand& c = cmds[next_++];
        Player& p = players_[c.player & 3];
        switch (c.type) {
        case InputScriptCommand::kTap:
            // The end is exclusive and counts from the command's own frame: a tap of 3 at frame 10
            // stores 13 and shows on frames 10, 11 and 12. The maximum keeps a shorter,
            // overlapping tap from cutting a longer one.
            p.hold_until[c.button] = std::max(p.hold_until[c.button], c.frame + c.frames);
            break;
        case InputScriptCommand::kPress:
            p.held = static_cast<uint16_t>(p.held | (1u << c.button));
            break;
        case InputScriptCommand::kRelease:
            // Clears only the held bit, so a tap still running keeps the button down until its own
            // end.
            p.held = static_cast<uint16_t>(p.held & ~(1u << c.button));
            break;
        case InputScriptCommand::kStick:
            p.sticks[c.side * 2] = c.x;
            p.sticks[c.side * 2 + 1] = c.y;
            break;
        case InputScriptCommand::kShot:
            out.shots.push_back(c.name);
            break;
        case InputScriptCommand::kQuit:
            // Kept in a member, so each later step reports quit as well, unlike shots and
            // messages, which appear in one step only.
            quit_ = true;
            break;
        case InputScriptCommand::kGsDump:
            // Frame 0 is asked for before the game starts (input_script_dumps_at_start).
            if (c.frame != 0) out.gs_dumps.push_back({c.name, c.frames});
            break;
        case InputScriptCommand::kCapture:
            out.captures.push_back({c.name, c.frames});
            break;
        case InputScriptCommand::kMessage:
            out.messages.push_back({c.name, c.text, c.x});
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        const Player& p = players_[i];
        // A player with no pad command in the script gets an unconnected pad, which
        // pad_state_merge passes over in favour of a connected one.
        PadState s = pad_state_init((script_->players_mask >> i) & 1);
        for (unsigned b = 0; b < 16; ++b)
            if (((p.held >> b) & 1) || p.hold_until[b] > current_) pad_set_button(s, b, true);
        auto axis = [](float v) {
            v = std::clamp(v, -1.0f, 1.0f);
            // The two halves scale differently so that both ends fit a byte: -1 gives 0, 0 gives
            // 128 and 1 gives 255.
            return static_cast<uint8_t>(std::floor(v * (v < 0 ? 128.0f : 127.0f) + 128.0f + 0.5f));
        };
        // The pad state holds the right stick in axes 0 and 1 and the left in 2 and 3, the reverse
        // of the order in sticks.
        s.axes[0] = axis(p.sticks[2]);
        s.axes[1] = axis(p.sticks[3]);
        s.axes[2] = axis(p.sticks[0]);
        s.axes[3] = axis(p.sticks[1]);
        out.pads[i] = s;
    }
    out.quit = quit_;
    return out;
}

} // namespace qor_host
