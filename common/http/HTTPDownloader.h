#pragma once

#include "common/Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ProgressCallback;

enum class HTTPRequestState : s32 {
    Pending = 0,   // queued, not started
    Cancelled = 1, // timed out or cancelled, being closed
    Started = 2,   // sent
    Receiving = 3, // headers read
    Complete = 4,  // finished, successfully or not
};

// Status codes the callbacks get besides the HTTP status.
inline constexpr s32 HTTPStatusError = -1;
inline constexpr s32 HTTPStatusTimeout = -2;
inline constexpr s32 HTTPStatusCancelled = -3;

// GET and POST requests run asynchronously; the user's thread polls, which completes finished requests,
// ends stalled or cancelled ones and starts queued ones up to the limit of active requests. Every
// request reaches its callback exactly once, never with the downloader's lock held.
class HTTPDownloader {
public:
    using RequestCallback = std::function<void(s32 status_code, const std::string& content_type, std::vector<u8> data)>;

    struct Request {
        virtual ~Request() = default;

        HTTPDownloader* parent = nullptr;
        RequestCallback callback;
        ProgressCallback* progress = nullptr;
        std::string url;
        std::string post_data;
        std::string content_type;
        std::vector<u8> data;
        u64 start_time = 0;
        s32 status_code = 0;
        u32 content_length = 0;
        u32 last_progress_update = 0;
        u32 type = 0; // 0 GET, 1 POST
        std::atomic<s32> state{static_cast<s32>(HTTPRequestState::Pending)};

        HTTPRequestState GetState() const { return static_cast<HTTPRequestState>(state.load()); }
        void SetState(HTTPRequestState s) { state.exchange(static_cast<s32>(s)); }
    };

    static constexpr float kDefaultTimeout = 30.0f;
    static constexpr u32 kDefaultMaxActiveRequests = 4;

    virtual ~HTTPDownloader();

    // The platform's downloader, or null when it cannot start.
    static std::unique_ptr<HTTPDownloader> Create(const std::string& user_agent);

    void SetTimeout(float seconds) { m_timeout = seconds; }
    void SetMaxActiveRequests(u32 count) { m_max_active_requests = count; }

    void CreateRequest(std::string url, RequestCallback callback, ProgressCallback* progress = nullptr);
    void CreatePostRequest(std::string url, std::string post_data, RequestCallback callback,
                           ProgressCallback* progress = nullptr);
    void PollRequests();
    void WaitForAllRequests();
    bool HasAnyRequests();

protected:
    virtual Request* InternalCreateRequest() = 0;
    virtual void InternalPollRequests() = 0;
    // Sends the request; false when it cannot, its status then HTTPStatusError. The caller reports
    // the failure to the callback once the lock is released.
    virtual bool StartRequest(Request* request) = 0;
    virtual void CloseRequest(Request* request) = 0;

    std::mutex m_lock;

private:
    void LockedPollRequests(std::unique_lock<std::mutex>& lock);
    void Queue(Request* request);
    // With the lock released: the callback, then the request is closed.
    void Finish(std::unique_lock<std::mutex>& lock, Request* request, s32 status, std::string content_type,
                std::vector<u8> data);
    u32 CountActive() const;

    float m_timeout = kDefaultTimeout;
    u32 m_max_active_requests = kDefaultMaxActiveRequests;
    std::vector<Request*> m_pending_http_requests;
};

// The usual file extension of a MIME type (case ignored), or empty.
std::string GetExtensionForMimeType(std::string_view mime_type);
