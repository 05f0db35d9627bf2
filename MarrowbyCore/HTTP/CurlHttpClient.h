// The libcurl implementation of HttpClient.
#pragma once

#include "MarrowbyCore/HTTP/HttpClient.h"

#include <memory>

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
    std::unique_ptr<Shared> m_shared;  // DNS, connections and TLS sessions shared by all requests
};

}  // namespace marrowby
