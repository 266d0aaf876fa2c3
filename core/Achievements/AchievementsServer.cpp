/*
 * Connects rc_client to the emulator: server requests go out through the HTTP downloader, memory
 * reads are answered from guest RAM and the scratchpad, and messages go to the log. Addresses form
 * one range here, RAM from 0 and the scratchpad directly after it, and both the read function and
 * the lent regions use that layout. Errors pass from the formatting helpers into ReportError,
 * which logs the text and also shows it on screen.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ee/memory/EeMemory.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/http/HTTPDownloader.h"

#include <fmt/format.h>

#include <cstring>

namespace Achievements {

namespace {

template <typename T>
void copy_one(u8* buffer, const u8* source) {
    // Going through memcpy keeps the copy valid for addresses that are not aligned for T.
    T value;
    std::memcpy(&value, source, sizeof(T));
    std::memcpy(buffer, &value, sizeof(T));
}

} // namespace

void ClientServerCall(const rc_api_request_t* request, rc_client_server_callback_t callback, void* callback_data,
                      rc_client_t* client) {
    auto* http = static_cast<HTTPDownloader*>(rc_client_get_userdata(client));
    HTTPDownloader::RequestCallback done = [callback, callback_data](s32 status, const std::string&,
                                                                     std::vector<u8> data) {
        rc_api_server_response_t response;
        // The body points into data, which lives only until this lambda returns, so the callback
        // must be finished with the response by then.
        response.body = reinterpret_cast<const char*>(data.data());
        response.body_length = data.size();
        // A status above 0 passes through, so 404 stays 404; a timeout becomes the retryable
        // error, and other values the plain client error.
        response.http_status_code = status > 0                   ? status
                                    : status == HTTPStatusTimeout ? RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR
                                                                  : RC_API_SERVER_RESPONSE_CLIENT_ERROR;
        callback(&response, callback_data);
    };
    if (request->post_data)
        http->CreatePostRequest(request->url, request->post_data, std::move(done));
    else
        http->CreateRequest(request->url, std::move(done));
}

u32 ClientReadMemory(u32 address, u8* buffer, u32 num_bytes, rc_client_t*) {
    const u64 ram = eeRamSize;
    // The sum is taken in 64 bits: in 32 bits, FFFFFFFF plus 4 would wrap to 3 and pass the check.
    // A read that does not fit copies nothing, not even the part in range.
    if (static_cast<u64>(address) + num_bytes > ram + kEeScratchpadSize) {
        LogDevWarning("[Achievements] Ignoring out of bounds memory peek of %u bytes at %08X.", num_bytes, address);
        return 0;
    }
    // A read that starts in RAM and passes its end is taken whole from RAM's side: its last bytes come from
    // the rest of the block's 128 MiB room, or from the scratchpad right after it, never from outside.
    const u8* source = address < ram ? eeMem.Main + address : eeMem.Scratch + (address - ram);
    switch (num_bytes) {
    case 1: *buffer = *source; break;
    case 2: copy_one<u16>(buffer, source); break;
    case 4: copy_one<u32>(buffer, source); break;
    case 8: copy_one<u64>(buffer, source); break;
    default:
        for (u32 i = 0; i < num_bytes; ++i) buffer[i] = source[i];
        break;
    }
    return num_bytes;
}

void LendGuestMemory(rc_client_t* client) {
    if (!eeMem.Main || !eeMem.Scratch) {
        rc_client_set_memory_regions(client, nullptr, 0);
        return;
    }
    const rc_client_memory_region_t regions[] = {{0, eeRamSize, eeMem.Main}, {eeRamSize, kEeScratchpadSize, eeMem.Scratch}};
    rc_client_set_memory_regions(client, regions, 2);
}

void ClientMessageCallback(const char* message, const rc_client_t*) {
    LogInfo("Achievements: %s", message);
}

void ReportError(std::string_view text) {
    const std::string message = fmt::format("Achievements error: {}", text);
    LogError("%s", message.c_str());
    ImGuiManager::QueueOSDMessageString(std::string(), message, 20.0f);
}

void ReportFmtError(std::string_view format, std::string_view argument) {
    ReportError(fmt::format(fmt::runtime(format), argument));
}

void ReportRCError(int result, std::string_view format, std::string_view argument) {
    std::string text = argument.empty() ? std::string(format) : fmt::format(fmt::runtime(format), argument);
    // Appended without a separator, so format has to end with its own, such as a colon and a
    // space.
    text += fmt::format("{} ({})", rc_error_str(result), result);
    ReportError(text);
}

} // namespace Achievements
