// The libcurl implementation of HttpClient.
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"

#include <memory>
#include <mutex>

namespace marrowby {

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse send(const HttpRequest& request, std::stop_token stop) override;

private:
    struct Shared;
    // Made by the first request: curl's global setup (TLS included) is then off the launch path.
    Shared& shared();

    std::once_flag m_sharedOnce;
    std::unique_ptr<Shared> m_shared;  // DNS, connections and TLS sessions shared by all requests
};

}  // namespace marrowby
