#pragma once

#include "common/http/HTTPDownloader.h"

#include <curl/curl.h>

// libcurl's multi interface, driven from the polling thread: each poll moves every transfer on
// without blocking.
class HTTPDownloaderCurl final : public HTTPDownloader {
public:
    HTTPDownloaderCurl();
    ~HTTPDownloaderCurl() override;

    bool Initialize(std::string user_agent);

protected:
    Request* InternalCreateRequest() override;
    void InternalPollRequests() override;
    bool StartRequest(Request* request) override;
    void CloseRequest(Request* request) override;

private:
    struct CurlRequest : Request {
        CURL* handle = nullptr;
        curl_slist* headers = nullptr;
    };

    static size_t WriteCallback(char* data, size_t size, size_t count, void* user);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);

    CURLM* m_multi = nullptr;
    std::string m_user_agent;
};
