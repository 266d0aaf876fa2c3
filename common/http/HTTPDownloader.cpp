#include "common/http/HTTPDownloader.h"

#include "common/Console.h"
#include "common/ProgressCallback.h"
#include "common/Timer.h"

#include <strings.h>

HTTPDownloader::~HTTPDownloader() = default;

void HTTPDownloader::CreateRequest(std::string url, RequestCallback callback, ProgressCallback* progress) {
    Request* request = InternalCreateRequest();
    request->parent = this;
    request->type = 0;
    request->url = std::move(url);
    request->callback = std::move(callback);
    request->progress = progress;
    request->start_time = Timer::GetCurrentValue();
    Queue(request);
}

void HTTPDownloader::CreatePostRequest(std::string url, std::string post_data, RequestCallback callback,
                                       ProgressCallback* progress) {
    Request* request = InternalCreateRequest();
    request->parent = this;
    request->type = 1;
    request->url = std::move(url);
    request->post_data = std::move(post_data);
    request->callback = std::move(callback);
    request->progress = progress;
    request->start_time = Timer::GetCurrentValue();
    Queue(request);
}

u32 HTTPDownloader::CountActive() const {
    u32 active = 0;
    for (const Request* r : m_pending_http_requests) {
        const HTTPRequestState s = r->GetState();
        active += s == HTTPRequestState::Started || s == HTTPRequestState::Receiving;
    }
    return active;
}

void HTTPDownloader::Queue(Request* request) {
    std::unique_lock lock(m_lock);
    if (CountActive() >= m_max_active_requests) {
        m_pending_http_requests.push_back(request);
        return;
    }
    if (StartRequest(request)) {
        m_pending_http_requests.push_back(request);
        return;
    }
    Finish(lock, request, HTTPStatusError, {}, {});
}

void HTTPDownloader::Finish(std::unique_lock<std::mutex>& lock, Request* request, s32 status, std::string content_type,
                            std::vector<u8> data) {
    lock.unlock();
    request->callback(status, content_type, std::move(data));
    CloseRequest(request);
    lock.lock();
}

void HTTPDownloader::PollRequests() {
    std::unique_lock lock(m_lock);
    LockedPollRequests(lock);
}

void HTTPDownloader::WaitForAllRequests() {
    std::unique_lock lock(m_lock);
    while (!m_pending_http_requests.empty()) {
        lock.unlock();
        SleepMilliseconds(1);
        lock.lock();
        LockedPollRequests(lock);
    }
}

bool HTTPDownloader::HasAnyRequests() {
    std::unique_lock lock(m_lock);
    return !m_pending_http_requests.empty();
}

void HTTPDownloader::LockedPollRequests(std::unique_lock<std::mutex>& lock) {
    if (m_pending_http_requests.empty()) return;
    InternalPollRequests();
    const u64 now = Timer::GetCurrentValue();
    u32 waiting = 0, active = 0;

    for (size_t index = 0; index < m_pending_http_requests.size();) {
        Request* req = m_pending_http_requests[index];
        const HTTPRequestState state = req->GetState();
        if (state == HTTPRequestState::Pending) {
            waiting++;
            index++;
            continue;
        }
        if (state == HTTPRequestState::Started || state == HTTPRequestState::Receiving) {
            if (now >= req->start_time && Timer::TicksToSeconds(now - req->start_time) >= m_timeout) {
                LogError("Request for '%s' timed out", req->url.c_str());
                req->SetState(HTTPRequestState::Cancelled);
                m_pending_http_requests.erase(m_pending_http_requests.begin() + index);
                Finish(lock, req, HTTPStatusTimeout, {}, {});
                continue;
            }
            if (req->progress && req->progress->IsCancelRequested()) {
                LogError("Request for '%s' cancelled", req->url.c_str());
                req->SetState(HTTPRequestState::Cancelled);
                m_pending_http_requests.erase(m_pending_http_requests.begin() + index);
                Finish(lock, req, HTTPStatusCancelled, {}, {});
                continue;
            }
            if (req->progress && req->data.size() != req->last_progress_update) {
                req->last_progress_update = static_cast<u32>(req->data.size());
                req->progress->SetStepCount(req->content_length);
                req->progress->SetProgressValue(req->last_progress_update);
            }
            active++;
            index++;
            continue;
        }
        if (state == HTTPRequestState::Complete) {
            LogDev("Request for '%s' complete, returned status code %u and %zu bytes", req->url.c_str(),
                   static_cast<u32>(req->status_code), req->data.size());
            m_pending_http_requests.erase(m_pending_http_requests.begin() + index);
            Finish(lock, req, req->status_code, std::move(req->content_type), std::move(req->data));
            continue;
        }
        index++;
    }

    if (waiting == 0 || active >= m_max_active_requests) return;
    for (size_t index = 0; index < m_pending_http_requests.size() && active < m_max_active_requests;) {
        Request* req = m_pending_http_requests[index];
        if (req->GetState() != HTTPRequestState::Pending) {
            index++;
            continue;
        }
        if (StartRequest(req)) {
            active++;
            index++;
            continue;
        }
        m_pending_http_requests.erase(m_pending_http_requests.begin() + index);
        Finish(lock, req, HTTPStatusError, {}, {});
    }
}

std::string GetExtensionForMimeType(std::string_view mime_type) {
    static constexpr const char* kTypes[][2] = {
        {"audio/aac", "aac"},
        {"application/x-abiword", "abw"},
        {"application/x-freearc", "arc"},
        {"image/avif", "avif"},
        {"video/x-msvideo", "avi"},
        {"application/vnd.amazon.ebook", "azw"},
        {"application/octet-stream", "bin"},
        {"image/bmp", "bmp"},
        {"application/x-bzip", "bz"},
        {"application/x-bzip2", "bz2"},
        {"application/x-cdf", "cda"},
        {"application/x-csh", "csh"},
        {"text/css", "css"},
        {"text/csv", "csv"},
        {"application/msword", "doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.ms-fontobject", "eot"},
        {"application/epub+zip", "epub"},
        {"application/gzip", "gz"},
        {"image/gif", "gif"},
        {"text/html", "htm"},
        {"image/vnd.microsoft.icon", "ico"},
        {"text/calendar", "ics"},
        {"application/java-archive", "jar"},
        {"image/jpeg", "jpg"},
        {"text/javascript", "js"},
        {"application/json", "json"},
        {"application/ld+json", "jsonld"},
        {"audio/midi audio/x-midi", "mid"},
        {"text/javascript", "mjs"},
        {"audio/mpeg", "mp3"},
        {"video/mp4", "mp4"},
        {"video/mpeg", "mpeg"},
        {"application/vnd.apple.installer+xml", "mpkg"},
        {"application/vnd.oasis.opendocument.presentation", "odp"},
        {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
        {"application/vnd.oasis.opendocument.text", "odt"},
        {"audio/ogg", "oga"},
        {"video/ogg", "ogv"},
        {"application/ogg", "ogx"},
        {"audio/opus", "opus"},
        {"font/otf", "otf"},
        {"image/png", "png"},
        {"application/pdf", "pdf"},
        {"application/x-httpd-php", "php"},
        {"application/vnd.ms-powerpoint", "ppt"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        {"application/vnd.rar", "rar"},
        {"application/rtf", "rtf"},
        {"application/x-sh", "sh"},
        {"image/svg+xml", "svg"},
        {"application/x-tar", "tar"},
        {"image/tiff", "tif"},
        {"video/mp2t", "ts"},
        {"font/ttf", "ttf"},
        {"text/plain", "txt"},
        {"application/vnd.visio", "vsd"},
        {"audio/wav", "wav"},
        {"audio/webm", "weba"},
        {"video/webm", "webm"},
        {"image/webp", "webp"},
        {"font/woff", "woff"},
        {"font/woff2", "woff2"},
        {"application/xhtml+xml", "xhtml"},
        {"application/vnd.ms-excel", "xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/xml", "xml"},
        {"text/xml", "xml"},
        {"application/vnd.mozilla.xul+xml", "xul"},
        {"application/zip", "zip"},
        {"video/3gpp", "3gp"},
        {"audio/3gpp", "3gp"},
        {"video/3gpp2", "3g2"},
        {"audio/3gpp2", "3g2"},
        {"application/x-7z-compressed", "7z"},
    };
    static_assert(std::size(kTypes) == 75);
    for (const auto& [type, extension] : kTypes) {
        if (std::strlen(type) == mime_type.size() && strncasecmp(type, mime_type.data(), mime_type.size()) == 0)
            return extension;
    }
    return {};
}
