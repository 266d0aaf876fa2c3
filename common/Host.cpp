/*
 * Turns user-facing texts into translations that keep their address, and forwards achievement
 * calls to optional hooks. A lookup first searches the index under a shared lock; on a miss it
 * takes the lock exclusively, has the host glue write the translation straight into the current
 * buffer and records where it lies. The Translate functions differ only in the form in which they
 * hand out that result. The achievements functions share one table of function pointers and fall
 * back to a fixed answer, or do nothing, where a pointer is null.
 */
#include "common/Host.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/StringUtil.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kTranslationBufferSize = 4 * 1024 * 1024;

// Lets the hit path look up views without building strings.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Both the hash and std::equal_to<> must be transparent: with only one of them, find() would need
// a std::string key again.
template <typename T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

// Position of a text in the current buffer only, which is why the index cannot outlive a change of
// buffer.
struct TranslationEntry {
    u32 offset;
    u32 length;
};

// Texts are appended to a 4 MiB buffer. When it fills up the index starts afresh in a new buffer; the
// old buffers stay allocated, because callers keep pointers into them.
struct TranslationCache {
    std::shared_mutex lock;
    std::vector<std::unique_ptr<char[]>> retired;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    StringMap<StringMap<TranslationEntry>> index;
};

TranslationCache& Cache() {
    static TranslationCache s_cache;
    return s_cache;
}

// Needs the exclusive lock. The first call has no buffer to retire; later calls forget every index
// entry, so texts still in use are translated again on their next lookup.
void StartNewBuffer(TranslationCache& cache) {
    if (cache.buffer) cache.retired.push_back(std::move(cache.buffer));
    cache.buffer = std::make_unique<char[]>(kTranslationBufferSize);
    cache.buffer[0] = '\0';
    cache.used = 0;
    cache.index.clear();
}

} // namespace

std::pair<const char*, u32> LookupTranslationString(std::string_view context, std::string_view message) {
    if (message.empty()) return {"", 0};

    TranslationCache& cache = Cache();
    {
        std::shared_lock lock(cache.lock);
        const auto cit = cache.index.find(context);
        if (cit != cache.index.end()) {
            const auto mit = cit->second.find(message);
            if (mit != cit->second.end())
                return {cache.buffer.get() + mit->second.offset, mit->second.length};
        }
    }

    // The shared lock is gone by now and another thread may have changed the index or the buffer,
    // so nothing found above is reused. TranslateText runs under this lock and must not look up a
    // translation itself, as the mutex is not recursive.
    std::unique_lock lock(cache.lock);
    if (!cache.buffer) StartNewBuffer(cache);

    // One byte is held back from the size offered, for the NUL that TranslateText does not write.
    s32 length = Host::TranslateText(context, message, cache.buffer.get() + cache.used,
                                     kTranslationBufferSize - 1 - cache.used);
    if (length < 0) {
        LogError("WARNING: Clearing translation string cache, it might need to be larger.");
        StartNewBuffer(cache);
        length = Host::TranslateText(context, message, cache.buffer.get(), kTranslationBufferSize - 1);
        if (length < 0) {
            ReportAssertionFailure("common/Host", __LINE__, "LookupTranslationString",
                                   "Failed to get translated string after clearing cache.");
            // An empty text is cached in place of the one that did not fit even into a fresh
            // buffer, so later lookups do not try again until the index is cleared.
            length = 0;
        }
    }

    // Read only now, because starting a new buffer sets it back to 0.
    const size_t offset = cache.used;
    char* text = cache.buffer.get() + offset;
    text[length] = '\0';
    auto cit = cache.index.find(context);
    if (cit == cache.index.end())
        cit = cache.index.emplace(std::string(context), StringMap<TranslationEntry>()).first;
    auto& messages = cit->second;
    // Two threads can miss on the same text. The second one translates it again and returns its
    // own copy, while the index keeps the first entry; both copies stay readable.
    if (messages.find(message) == messages.end())
        messages.emplace(std::string(message),
                         TranslationEntry{static_cast<u32>(offset), static_cast<u32>(length)});
    // Counts the NUL too: a 5-byte text at offset 0 has its NUL at 5, and the next text starts at
    // 6.
    cache.used += static_cast<size_t>(length) + 1;
    return {text, static_cast<u32>(length)};
}

std::string_view Host::TranslateView(std::string_view context, std::string_view message) {
    const auto [text, length] = LookupTranslationString(context, message);
    return std::string_view(text, length);
}

const char* Host::TranslateCStr(std::string_view context, std::string_view message) {
    return LookupTranslationString(context, message).first;
}

std::string Host::TranslateStdString(std::string_view context, std::string_view message) {
    return std::string(TranslateView(context, message));
}

void Host::ReportErrorAsyncFmt(std::string_view title, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string message = StringUtil::FormatStringV(format, ap);
    va_end(ap);
    ReportErrorAsync(title, message);
}

std::string Host::GetHTTPUserAgent() {
    return fmt::format("ZAMRIX {} ({})", QOR_VERSION_TEXT, GetOSVersionString());
}

namespace AchievementsIntegration {

// No lock guards the table, and the wrappers below read a pointer once to test it and again to
// call it, so change hooks only while no wrapper can be running.
Hooks& GetHooks() {
    static Hooks s_hooks;
    return s_hooks;
}

u32 LookUpGame(const char* hash) {
    return GetHooks().LookUpGame ? GetHooks().LookUpGame(hash) : 0;
}

void SelectGame(u32 game_id) {
    if (GetHooks().SelectGame) GetHooks().SelectGame(game_id);
}

// Answers 1 without a hook, unlike the other wrappers with a result, which answer 0.
int ConfirmChange(int shutting_down) {
    return GetHooks().ConfirmChange ? GetHooks().ConfirmChange(shutting_down) : 1;
}

void SetPaused(bool paused) {
    if (GetHooks().SetPaused) GetHooks().SetPaused(paused);
}

size_t CaptureState(void* buffer, size_t size) {
    return GetHooks().CaptureState ? GetHooks().CaptureState(buffer, size) : 0;
}

void RestoreState(const void* data) {
    if (GetHooks().RestoreState) GetHooks().RestoreState(data);
}

void Reset() {
    if (GetHooks().Reset) GetHooks().Reset();
}

void FrameUpdate() {
    if (GetHooks().FrameUpdate) GetHooks().FrameUpdate();
}

int IsHardcoreActive() {
    return GetHooks().IsHardcoreActive ? GetHooks().IsHardcoreActive() : 0;
}

void DisableHardcore() {
    if (GetHooks().DisableHardcore) GetHooks().DisableHardcore(0);
}

} // namespace AchievementsIntegration
