#pragma once
// One GET over HTTPS with a time limit: the update service's only way to the network.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/result.hpp"

namespace brisel::update {

using Bytes = std::vector<std::uint8_t>;

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{std::chrono::seconds{30}};
};

struct HttpResponse {
    long status{0};
    Bytes body;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    /// The response, whatever its status; a failure when no response came (no connection, time limit
    /// passed, an address that is not HTTPS).
    [[nodiscard]] virtual app::Result<HttpResponse> get(const HttpRequest& request) const = 0;
};

/// libcurl: HTTPS only (redirects too), certificates and host names always checked, the system's proxy
/// settings from the environment.
class CurlHttpClient final : public HttpClient {
public:
    /// `ca_file` replaces the system's trusted certificates (tests trust their own server only).
    explicit CurlHttpClient(std::string user_agent, std::optional<std::string> ca_file = std::nullopt);
    [[nodiscard]] app::Result<HttpResponse> get(const HttpRequest& request) const override;

private:
    std::string m_user_agent;
    std::optional<std::string> m_ca_file;
};

} // namespace brisel::update
