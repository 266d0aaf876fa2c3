#include "common/http/HTTPDownloaderCurl.h"

#include "common/Console.h"
#include "common/Timer.h"

#include <cstring>
#include <mutex>

// Stand-ins for the platform service's own connect, send and receive limits.
static constexpr long kConnectTimeoutMs = 15000;
static constexpr long kStallSeconds = 15;

std::unique_ptr<HTTPDownloader> HTTPDownloader::Create(const std::string& user_agent) {
    auto downloader = std::make_unique<HTTPDownloaderCurl>();
    if (!downloader->Initialize(user_agent)) return nullptr;
    return downloader;
}

HTTPDownloaderCurl::HTTPDownloaderCurl() = default;

HTTPDownloaderCurl::~HTTPDownloaderCurl() {
    if (m_multi) curl_multi_cleanup(m_multi);
}

bool HTTPDownloaderCurl::Initialize(std::string user_agent) {
    static std::once_flag s_global;
    static CURLcode s_global_result = CURLE_OK;
    std::call_once(s_global, [] { s_global_result = curl_global_init(CURL_GLOBAL_ALL); });
    if (s_global_result != CURLE_OK) {
        LogError("curl_global_init() failed: %d", static_cast<int>(s_global_result));
        return false;
    }
    m_multi = curl_multi_init();
    if (!m_multi) {
        LogError("curl_multi_init() failed");
        return false;
    }
    m_user_agent = std::move(user_agent);
    return true;
}

HTTPDownloader::Request* HTTPDownloaderCurl::InternalCreateRequest() {
    return new CurlRequest();
}

size_t HTTPDownloaderCurl::WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* req = static_cast<CurlRequest*>(user);
    const size_t bytes = size * count;
    req->data.insert(req->data.end(), reinterpret_cast<u8*>(data), reinterpret_cast<u8*>(data) + bytes);
    req->start_time = Timer::GetCurrentValue();
    return bytes;
}

// The blank line after the headers: the status, length and type are known.
size_t HTTPDownloaderCurl::HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* req = static_cast<CurlRequest*>(user);
    const size_t bytes = size * count;
    if (bytes > 2 || (bytes == 2 && std::memcmp(data, "\r\n", 2) != 0) || bytes == 1) return bytes;
    long status = 0;
    curl_easy_getinfo(req->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return bytes; // an interim response; the real one follows
    req->status_code = static_cast<s32>(status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(req->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        length <= UINT32_MAX)
        req->content_length = static_cast<u32>(length);
    const char* type = nullptr;
    if (curl_easy_getinfo(req->handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) req->content_type = type;
    req->data.reserve(req->content_length);
    req->SetState(HTTPRequestState::Receiving);
    req->start_time = Timer::GetCurrentValue();
    return bytes;
}

bool HTTPDownloaderCurl::StartRequest(Request* request) {
    auto* req = static_cast<CurlRequest*>(request);
    CURLU* url = curl_url();
    const CURLUcode parsed = url ? curl_url_set(url, CURLUPART_URL, req->url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
    curl_url_cleanup(url);
    if (parsed != CURLUE_OK) {
        LogError("curl_url_set() failed: %d", static_cast<int>(parsed));
        req->status_code = HTTPStatusError;
        return false;
    }
    req->handle = curl_easy_init();
    if (!req->handle) {
        LogError("Failed to start HTTP request for '%s': %d", req->url.c_str(), 0);
        req->status_code = HTTPStatusError;
        return false;
    }
    CURL* h = req->handle;
    curl_easy_setopt(h, CURLOPT_URL, req->url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, m_user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_PRIVATE, req);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, req);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, req);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (req->type == 1) {
        req->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, req->headers);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req->post_data.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->post_data.size()));
    }
    const CURLMcode added = curl_multi_add_handle(m_multi, h);
    if (added != CURLM_OK) {
        LogError("curl_multi_add_handle() failed: %d", static_cast<int>(added));
        req->status_code = HTTPStatusError;
        req->SetState(HTTPRequestState::Complete);
        return true;
    }
    LogDev("Started HTTP request for '%s'", req->url.c_str());
    req->SetState(HTTPRequestState::Started);
    req->start_time = Timer::GetCurrentValue();
    return true;
}

void HTTPDownloaderCurl::InternalPollRequests() {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CurlRequest* req = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &req);
        if (!req) continue;
        if (msg->data.result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            req->status_code = static_cast<s32>(status);
        } else {
            LogError("HTTP request for '%s' failed: %s", req->url.c_str(), curl_easy_strerror(msg->data.result));
            req->status_code = HTTPStatusError;
        }
        req->SetState(HTTPRequestState::Complete);
    }
}

void HTTPDownloaderCurl::CloseRequest(Request* request) {
    auto* req = static_cast<CurlRequest*>(request);
    if (req->handle) {
        curl_multi_remove_handle(m_multi, req->handle);
        curl_easy_cleanup(req->handle);
    }
    curl_slist_free_all(req->headers);
    delete req;
}
