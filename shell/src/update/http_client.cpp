/*
 * Performs one HTTPS GET through libcurl's easy interface and collects the body in memory, up to a
 * limit the caller sets. get checks the address and the time limit, builds the header list, sets
 * every option through Options so that the first refused option stops the setup, then runs the
 * transfer. append_body receives the body through a BodySink, and get reads that sink's flags
 * afterwards to tell an oversized or unallocatable body apart from libcurl's own errors. The curl
 * handle and the header list belong to unique_ptrs, so every early return frees them.
 */
#include "update/http_client.hpp"
#include "update/messages.hpp"

#include <climits>
#include <memory>
#include <new>

#include <curl/curl.h>

namespace brisel::update {

namespace {

/// Connecting may take at most this long, within the caller's overall limit.
constexpr long kConnectTimeoutMs = 10'000;
// Redirects followed before libcurl stops with an error; each target must also be HTTPS, because
// of the redirect protocol option set in get.
constexpr long kMaxRedirects = 5;

// The function-local static runs curl_global_init only on the first call, and C++ makes that first
// run thread-safe. Its outcome is kept for the program's lifetime, so a failed init makes every
// later get report that the client could not start.
bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

/// Where the body goes, within its limit. The write callback runs inside libcurl's C code: nothing may be
/// thrown through it, so a failure is noted here and the transfer stopped by taking no bytes.
struct BodySink {
    // Refers to the HttpResponse body in get, so the response must outlive the transfer.
    Bytes& body;
    std::uint64_t limit;
    // Set when a chunk would push the body past limit; get checks it before libcurl's result code.
    bool over_limit{false};
    bool out_of_memory{false};
};

// libcurl passes size * count bytes on each call. Returning any other count makes libcurl abort
// the transfer with a write error, which get then replaces with the message matching the flag set
// here.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink_pointer) {
    auto& sink = *static_cast<BodySink*>(sink_pointer);
    const std::size_t length = size * count;
    // Written as limit minus the current size so that no sum can overflow. The body never exceeds
    // limit, because only chunks that fit are appended. Example: limit 100, body 90, chunk 16: 16
    // > 10, so over_limit is set and the 90 bytes stay.
    if (length > sink.limit - sink.body.size()) {
        sink.over_limit = true;
        return 0;
    }
    try {
        sink.body.insert(sink.body.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink.out_of_memory = true;
        return 0;
    }
    return length;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// Sets options one after another and keeps the first refusal, so that no option is silently missing.
class Options {
public:
    // Options does not own the handle; get's unique_ptr keeps it.
    explicit Options(CURL* curl) : m_curl{curl} {}
    template <class Value>
    Options& set(CURLoption option, Value value) {
        // Once an option fails, later calls are skipped, so code() reports the first refusal.
        if (m_code == CURLE_OK) {
            m_code = curl_easy_setopt(m_curl, option, value);
        }
        return *this;
    }
    [[nodiscard]] CURLcode code() const { return m_code; }

private:
    CURL* m_curl;
    CURLcode m_code{CURLE_OK};
};

} // namespace

// Uses the largest unit that divides the size exactly, so the text never rounds: 536870912 gives
// "512 MB", 65536 gives "64 KB", and 1536 gives "1536 bytes".
std::string describe_size(std::uint64_t bytes) {
    constexpr std::uint64_t kKib = 1024;
    constexpr std::uint64_t kMib = kKib * kKib;
    if (bytes >= kMib && bytes % kMib == 0) {
        return std::to_string(bytes / kMib) + " MB";
    }
    if (bytes >= kKib && bytes % kKib == 0) {
        return std::to_string(bytes / kKib) + " KB";
    }
    return std::to_string(bytes) + " bytes";
}

CurlHttpClient::CurlHttpClient(std::string user_agent, std::optional<std::string> ca_file)
    : m_user_agent{std::move(user_agent)}, m_ca_file{std::move(ca_file)} {}

Result<HttpResponse> CurlHttpClient::get(const HttpRequest& request) const {
    // The prefix match is case-sensitive.
    if (!request.url.starts_with("https://")) {
        return Failure{messages::not_https(request.url)};
    }
    // libcurl takes a long; zero would mean no limit at all.
    if (request.timeout.count() <= 0 || request.timeout.count() > LONG_MAX) {
        return Failure{messages::bad_timeout(request.url)};
    }
    // The handle is null when global init failed or curl_easy_init returned nothing.
    const std::unique_ptr<CURL, CurlDeleter> handle{curl_ready() ? curl_easy_init() : nullptr};
    if (!handle) {
        return Failure{std::string{messages::kHttpNotStarted}};
    }
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // curl_slist_append returns the list's head, or null with the old list untouched. The old
        // pointer is released before reset, so reset does not free a list that longer still heads.
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (longer == nullptr) {
            return Failure{messages::request_not_prepared(request.url)};
        }
        static_cast<void>(headers.release());
        headers.reset(longer);
    }
    HttpResponse response;
    BodySink sink{response.body, request.max_body_bytes};
    // libcurl writes a detailed message here on failure. Zero-filling the buffer lets get tell
    // whether libcurl wrote anything.
    char error[CURL_ERROR_SIZE] = {};
    // Fits in a long because of the range check above.
    const long timeout_ms = static_cast<long>(request.timeout.count());
    CURL* curl = handle.get();
    Options options{curl};
    // The connect limit is the smaller of 10 s and the whole limit: 3000 ms gives 3000, 30000
    // gives 10000. MAXFILESIZE_LARGE lets libcurl refuse an announced length over the limit before
    // any body arrives. It is capped at INT64_MAX because curl_off_t is signed.
    options.set(CURLOPT_URL, request.url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, kMaxRedirects)
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 2L)
        .set(CURLOPT_TIMEOUT_MS, timeout_ms)
        .set(CURLOPT_CONNECTTIMEOUT_MS, std::min(kConnectTimeoutMs, timeout_ms))
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_USERAGENT, m_user_agent.c_str())
        .set(CURLOPT_HTTPHEADER, headers.get())
        .set(CURLOPT_MAXFILESIZE_LARGE,
             static_cast<curl_off_t>(std::min<std::uint64_t>(request.max_body_bytes, INT64_MAX)))
        .set(CURLOPT_WRITEFUNCTION, append_body)
        .set(CURLOPT_WRITEDATA, &sink)
        .set(CURLOPT_ERRORBUFFER, error);
    if (m_ca_file) {
        // Clearing CAPATH makes the given file the only source of trusted certificates.
        options.set(CURLOPT_CAINFO, m_ca_file->c_str()).set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    if (options.code() != CURLE_OK) {
        return Failure{messages::http_not_configured(curl_easy_strerror(options.code()))};
    }
    const CURLcode code = curl_easy_perform(curl);
    // Checked before the result code, because an abort from append_body shows up there only as a
    // write error.
    if (sink.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
        return Failure{messages::response_too_large(request.url, describe_size(request.max_body_bytes))};
    }
    if (sink.out_of_memory) {
        return Failure{messages::response_out_of_memory(request.url)};
    }
    if (code != CURLE_OK) {
        // Prefers libcurl's detailed buffer text and falls back to the generic text for the code.
        const std::string detail = error[0] != '\0' ? error : curl_easy_strerror(code);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            return Failure{messages::timed_out(detail)};
        }
        return Failure{messages::access_failed(request.url, detail)};
    }
    // Any status is returned as success; the caller judges it.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) {
        return Failure{messages::status_not_read(request.url)};
    }
    return response;
}

} // namespace brisel::update
