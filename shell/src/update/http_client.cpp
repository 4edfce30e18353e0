#include "update/http_client.hpp"

#include <memory>

#include <curl/curl.h>

namespace brisel::update {

namespace {

using app::Failure;

/// Connecting may take at most this long, within the caller's overall limit.
constexpr long k_connect_timeout_ms = 10'000;
constexpr long k_max_redirects = 5;

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
    auto* bytes = static_cast<Bytes*>(body);
    bytes->insert(bytes->end(), data, data + size * count);
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

CurlHttpClient::CurlHttpClient(std::string user_agent, std::optional<std::string> ca_file)
    : m_user_agent{std::move(user_agent)}, m_ca_file{std::move(ca_file)} {}

app::Result<HttpResponse> CurlHttpClient::get(const HttpRequest& request) const {
    if (!request.url.starts_with("https://")) {
        return Failure{"O endereço " + request.url + " não usa HTTPS."};
    }
    const std::unique_ptr<CURL, CurlDeleter> handle{curl_ready() ? curl_easy_init() : nullptr};
    if (!handle) {
        return Failure{"Não foi possível iniciar o cliente HTTP."};
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_ca_file) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_ca_file->c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(k_connect_timeout_ms, static_cast<long>(request.timeout.count())));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        const std::string detail = error[0] != '\0' ? error : curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            return Failure{"O servidor de atualizações não respondeu a tempo (" + detail + ")."};
        }
        return Failure{"Falha ao acessar " + request.url + ": " + detail};
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace brisel::update
