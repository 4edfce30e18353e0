#include "commands.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "base/log.hpp"
#include "file_io.hpp"
#include "messages.hpp"
#include "text.hpp"
#include "webview/command_arguments.hpp"

namespace brisel::app {

namespace {

constexpr std::string_view kPrintFilePrefix = "brisel-pdf-print-";
constexpr std::string_view kPdfSuffix = ".pdf";
/// The longest file name that file systems take, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;
/// The longest request id: 20 digits of nanoseconds, "-", 20 digits of the counter.
constexpr std::size_t kMaxRequestIdBytes = 41;
/// The longest print name: what is left of a file name after the prefix, the id and "-".
constexpr std::size_t kMaxPrintNameBytes = kMaxFileNameBytes - kPrintFilePrefix.size() - kMaxRequestIdBytes - 1;
/// The default application has long read a print copy after this; older copies go at the next print.
constexpr std::chrono::hours kPrintCopyLifetime{24};

using webview::BytesReply;
using webview::CommandArguments;
using webview::Invocation;
using webview::JsonReply;
using webview::Rejection;
using webview::Reply;

Failure failure(std::string_view message) { return Failure{std::string{message}}; }

template <class T>
Result<Reply> json_reply(Result<T> result) {
    if (!result.ok()) {
        return result.failure();
    }
    return Reply{JsonReply{std::move(result.value())}};
}

Result<Reply> bytes_reply(Result<Bytes> result) {
    if (!result.ok()) {
        return result.failure();
    }
    return Reply{BytesReply{std::move(result.value())}};
}

Result<Reply> run_take_pending_pdf(AppHandle& app, CommandArguments&) {
    return json_reply(take_pending_pdf(app.pending_pdf_state()));
}

Result<Reply> run_read_pending_pdf(AppHandle& app, CommandArguments& args) {
    const auto token = args.string("token");
    if (!token.ok()) {
        return token.failure();
    }
    return bytes_reply(read_pending_pdf(app.pending_pdf_state(), token.value()));
}

Result<Reply> run_open_pdf_for_print(AppHandle& app, CommandArguments& args) {
    const auto bytes = args.bytes("bytes");
    if (!bytes.ok()) {
        return bytes.failure();
    }
    const auto name = args.string("suggestedName");
    if (!name.ok()) {
        return name.failure();
    }
    return json_reply(open_pdf_for_print(app, bytes.value(), name.value()));
}

struct CommandEntry {
    std::string_view name;
    Result<Reply> (*run)(AppHandle& app, CommandArguments& args);
    /// The most a call's body may carry: the whole body is read before the command runs.
    std::size_t body_limit;
};

constexpr std::array kCommands{
    CommandEntry{"take_pending_pdf", run_take_pending_pdf, webview::kJsonBodyLimit},
    CommandEntry{"read_pending_pdf", run_read_pending_pdf, webview::kJsonBodyLimit},
    // The bytes of a print copy: at most as many as the largest PDF the program takes.
    CommandEntry{"open_pdf_for_print", run_open_pdf_for_print, kMaxPdfSize},
};

} // namespace

std::optional<std::size_t> command_body_limit(std::string_view name) {
    const auto entry = std::ranges::find(kCommands, name, &CommandEntry::name);
    if (entry == kCommands.end()) {
        return std::nullopt;
    }
    return entry->body_limit;
}

std::optional<Reply> dispatch_command(AppHandle& app, Invocation invocation) {
    const std::string& name = invocation.command;
    // Only the print command takes a byte array, and only under the name `bytes`.
    if (invocation.binary_arg && invocation.binary_arg->first != "bytes") {
        return webview::errors::invalid_arguments(name,
                                                  "unexpected binary argument `" + invocation.binary_arg->first + "`");
    }
    const auto entry = std::ranges::find(kCommands, name, &CommandEntry::name);
    if (entry == kCommands.end()) {
        return std::nullopt;
    }
    if (invocation.args.is_null()) {
        invocation.args = nlohmann::json::object();
    }
    if (!invocation.args.is_object()) {
        return webview::errors::invalid_arguments(name, "the arguments must be one JSON object");
    }
    CommandArguments args{invocation};
    // Every failure, a bad argument or the command's own, becomes the page's rejection here.
    Result<Reply> outcome = entry->run(app, args);
    if (!outcome.ok()) {
        return Rejection{outcome.error()};
    }
    return std::move(outcome.value());
}

Result<nlohmann::ordered_json> take_pending_pdf(PendingPdfState& state) {
    return state.with_queue([](const PendingPdfQueue& queue) -> nlohmann::ordered_json {
        if (queue.empty()) {
            return nullptr;
        }
        return PendingPdf::of(queue.front()).to_json();
    });
}

Result<Bytes> read_pending_pdf(PendingPdfState& state, std::string_view token) {
    auto taken = state.with_queue([token](PendingPdfQueue& queue) -> std::optional<PendingPdfEntry> {
        const auto position = position_of_token(queue, token);
        if (!position) {
            return std::nullopt;
        }
        const auto at = queue.begin() + static_cast<std::ptrdiff_t>(*position);
        PendingPdfEntry entry = std::move(*at);
        queue.erase(at);
        return entry;
    });
    if (!taken.ok()) {
        return Failure{taken.error()};
    }
    if (!taken.value()) {
        return failure(messages::kRequestExpired);
    }
    // The path was checked at intake, but the file may have been replaced since: check it again here.
    return read_regular_file(taken.value()->path, kMaxPdfSize, messages::kPdfNotReadable);
}

Result<nlohmann::ordered_json> open_pdf_for_print(AppHandle& app, std::span<const std::uint8_t> bytes,
                                                  std::string_view suggested_name) {
    if (bytes.empty()) {
        return failure(messages::kNothingToPrint);
    }
    std::string print_name = sanitize_file_name(suggested_name);
    // No character lower-cases to ASCII ".pdf" except ASCII letters, so an ASCII comparison is the
    // Unicode one here.
    if (!ends_with_ascii_nocase(print_name, kPdfSuffix)) {
        print_name += kPdfSuffix;
    }
    // A long document name must not make the file name too long for the file system.
    print_name = shorten_file_name(print_name, kMaxPrintNameBytes);
    static PrivateFolder print_folder{"brisel-pdf"};
    const auto folder = print_folder.get(app.runtime_dir(), app.temp_dir(), messages::kPrintPrepareFailed);
    if (!folder.ok()) {
        return Failure{folder.error()};
    }
    if (const Status pruned = remove_files_older_than(folder.value(), kPrintFilePrefix, kPrintCopyLifetime);
        !pruned.ok()) {
        log::warn(kLogTarget, std::string{messages::kOldPrintCopiesKept} + pruned.error());
    }
    const std::string file_name = std::string{kPrintFilePrefix} + next_request_id() + "-" + print_name;
    if (const Status written = write_new_file(folder.value(), file_name, bytes, messages::kPrintPrepareFailed);
        !written.ok()) {
        return Failure{written.error()};
    }
    if (!app.open_document(folder.value() / file_name)) {
        return failure(messages::kPrintOpenFailed);
    }
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["status"] = "saved";
    reply["fileName"] = print_name;
    return reply;
}

std::optional<std::size_t> position_of_token(const PendingPdfQueue& queue, std::string_view token) {
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [token](const PendingPdfEntry& entry) { return entry.token == token; });
    if (found == queue.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - queue.begin());
}

std::string sanitize_file_name(std::string_view text) {
    std::string result{text};
    std::replace_if(
        result.begin(), result.end(),
        [](char c) { return std::string_view{"<>:\"/\\|?*"}.find(c) != std::string_view::npos; }, '-');
    return result;
}

} // namespace brisel::app
