#pragma once
// One GET over HTTPS with a time limit: the update service's only way to the network.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace brisel::update {

using Bytes = std::vector<std::uint8_t>;

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    /// The whole request, connection included, must end within this limit; it must be positive.
    std::chrono::milliseconds timeout{std::chrono::seconds{30}};
    /// The longest body taken in: a longer one fails the request once this much has arrived (or at once,
    /// when the response announces its length).
    std::uint64_t max_body_bytes{0};
};

struct HttpResponse {
    long status{0};
    Bytes body;
};

/// "512 MB", "256 KB" or "1000 bytes": a size limit as the page's messages name it.
[[nodiscard]] std::string describe_size(std::uint64_t bytes);

class HttpClient {
public:
    virtual ~HttpClient() = default;
    /// The response, whatever its status; a failure when no response came (no connection, time limit
    /// passed, an address that is not HTTPS, a body over the request's limit, no memory left for it).
    [[nodiscard]] virtual Result<HttpResponse> get(const HttpRequest& request) const = 0;
};

/// libcurl: HTTPS only (redirects too), certificates and host names always checked, the system's proxy
/// settings from the environment, bodies taken as sent (no decompression that could outgrow the limit).
class CurlHttpClient final : public HttpClient {
public:
    /// `ca_file` replaces the system's trusted certificates (tests trust their own server only).
    explicit CurlHttpClient(std::string user_agent, std::optional<std::string> ca_file = std::nullopt);
    [[nodiscard]] Result<HttpResponse> get(const HttpRequest& request) const override;

private:
    std::string m_user_agent;
    std::optional<std::string> m_ca_file;
};

} // namespace brisel::update
