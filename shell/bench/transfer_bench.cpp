// Times the two large transfers of the page commands as the router receives them: reading a queued
// 200 MB PDF, and writing a 200 MB print copy sent as a raw body (plus a smaller copy sent as a JSON
// number array, for comparison). Prints wall time, throughput and the peak resident memory each step adds.
//
// Run: build/<dir>/bench/brisel_transfer_bench [megabytes]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/commands.hpp"
#include "app/intake.hpp"
#include "fake_app.hpp"

namespace {

using brisel::app::Bytes;
using brisel::webview::Invocation;
/// A command's answer; nothing when the command was not known.
using CommandReply = std::optional<brisel::webview::Reply>;

/// A memory figure of the process from /proc/self/status, in KiB; -1 when the field is missing.
long status_kib(std::string_view field) {
    std::ifstream status{"/proc/self/status"};
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

/// Peak resident memory of the process so far, in KiB.
long peak_rss_kib() { return status_kib("VmHWM"); }

/// Resets the peak to the current resident size, so each step reports only its own peak.
void reset_peak_rss() { std::ofstream{"/proc/self/clear_refs"} << "5"; }

long current_rss_kib() { return status_kib("VmRSS"); }

template <class Step>
CommandReply measure(const char* label, std::size_t payload_bytes, Step&& step) {
    reset_peak_rss();
    const long rss_before = current_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    CommandReply reply = step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(payload_bytes) / (1024.0 * 1024.0);
    std::printf("%-44s %8.1f MiB %9.3f s %9.0f MiB/s   peak +%.1f MiB\n", label, megabytes, seconds,
                megabytes / seconds, static_cast<double>(peak_rss_kib() - rss_before) / 1024.0);
    return reply;
}

bool failed(const CommandReply& reply) {
    if (!reply) {
        std::fprintf(stderr, "the command is not known\n");
        return true;
    }
    if (const auto* rejection = std::get_if<brisel::webview::Rejection>(&*reply)) {
        std::fprintf(stderr, "command failed: %s\n", rejection->value.dump().c_str());
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::size_t size = megabytes * 1024 * 1024;
    brisel::app::testing::ScratchFolder scratch;
    brisel::app::testing::FakeApp app{scratch.path()};

    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    }
    const auto source = scratch.path() / "source.pdf";
    std::ofstream{source, std::ios::binary}.write(reinterpret_cast<const char*>(content.data()),
                                                  static_cast<std::streamsize>(size));

    // Warm the page cache so the read measures the command, not the disk.
    (void)brisel::app::testing::read_file(source).size();
    if (!brisel::app::queue_pdf(app, source, brisel::app::Announce::No).ok()) {
        std::fprintf(stderr, "intake refused the benchmark file\n");
        return 1;
    }
    const std::string token = app.m_state.with_queue([](const auto& queue) { return queue.front().token; }).value();

    // Reference: one copy of the same size into fresh memory, the floor for any transfer into a new buffer.
    (void)measure("reference: copy into a fresh buffer", size, [&] {
        Bytes copy(content.begin(), content.end());
        return CommandReply{brisel::webview::BytesReply{std::move(copy)}};
    });

    Invocation read_request{
        .command = "read_pending_pdf", .args = {{"token", token}}, .binary_arg = std::nullopt, .window_label = "main"};
    const CommandReply read = measure("read_pending_pdf (raw reply)", size,
                                      [&] { return brisel::app::dispatch_command(app, std::move(read_request)); });
    if (failed(read) || std::get<brisel::webview::BytesReply>(*read).bytes != content) {
        std::fprintf(stderr, "read_pending_pdf returned other bytes\n");
        return 1;
    }

    // The router owns the received body before the command runs.
    Invocation print_request{.command = "open_pdf_for_print",
                             .args = {{"suggestedName", "bench"}},
                             .binary_arg = std::pair{std::string{"bytes"}, content},
                             .window_label = "main"};
    const CommandReply printed = measure("open_pdf_for_print (raw body)", size,
                                         [&] { return brisel::app::dispatch_command(app, std::move(print_request)); });
    if (failed(printed)) {
        return 1;
    }

    // The JSON number array costs about 16 bytes per byte in memory once parsed: compare at a tenth of the size.
    const std::size_t json_size = size / 10;
    Invocation json_request{.command = "open_pdf_for_print",
                            .args = nlohmann::json::object(),
                            .binary_arg = std::nullopt,
                            .window_label = "main"};
    json_request.args["bytes"] = nlohmann::json::array();
    json_request.args["bytes"].get_ref<nlohmann::json::array_t&>().assign(
        content.begin(), content.begin() + static_cast<std::ptrdiff_t>(json_size));
    json_request.args["suggestedName"] = "bench";
    const CommandReply printed_json = measure("open_pdf_for_print (parsed JSON array)", json_size, [&] {
        return brisel::app::dispatch_command(app, std::move(json_request));
    });
    return failed(printed_json) ? 1 : 0;
}
