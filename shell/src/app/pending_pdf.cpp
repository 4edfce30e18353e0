/*
 * Builds the page's notice from a queued entry as ordered JSON, and makes request ids from the
 * wall clock and the shared counter.
 */
#include "pending_pdf.hpp"

#include <chrono>

namespace brisel::app {

std::atomic<std::uint64_t> g_request_counter{0};

nlohmann::ordered_json PendingPdf::to_json() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["token"] = token;
    json["name"] = name;
    json["size"] = size;
    return json;
}

PendingPdf PendingPdf::of(const PendingPdfEntry& entry) {
    return PendingPdf{.token = entry.token, .name = entry.name, .size = entry.size};
}

std::string next_request_id() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    std::uint64_t nanos = 0;
    if (since_epoch.count() > 0) {
        nanos = static_cast<std::uint64_t>(duration_cast<nanoseconds>(since_epoch).count());
    }
    // The counter is read after the clock, and fetch_add gives each call its own value, so two ids
    // made in the same nanosecond N still differ, as N-4 and N-5.
    const std::uint64_t counter = g_request_counter.fetch_add(1);
    return std::to_string(nanos) + "-" + std::to_string(counter);
}

} // namespace brisel::app
