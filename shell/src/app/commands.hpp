#pragma once
// The page's three commands and their router.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "base/result.hpp"
#include "file_io.hpp"
#include "pending_pdf.hpp"
#include "webview/invocation.hpp"

namespace brisel::app {

/// Answers one of the program's page commands: nothing when the name is none of them (exact comparison),
/// the framework's invalid-arguments rejection for a missing or mistyped argument, the user's message as
/// the rejection of a failed command. The reply is complete when the call returns. Safe off the main thread (a large
/// read need not block the event loop) when the `AppHandle` methods it reaches are: `pending_pdf_state`, `temp_dir`,
/// `open_document`.
[[nodiscard]] std::optional<webview::Reply> dispatch_command(AppHandle& app, webview::Invocation invocation);

/// The most the body of a call of command `name` may carry; nothing when the name is none of the program's
/// commands.
[[nodiscard]] std::optional<std::size_t> command_body_limit(std::string_view name);

/// The oldest queued notice (the queue is not changed), or null JSON when the queue is empty.
[[nodiscard]] Result<nlohmann::ordered_json> take_pending_pdf(PendingPdfState& state);

/// Removes the entry with `token` and returns the file's bytes.
[[nodiscard]] Result<Bytes> read_pending_pdf(PendingPdfState& state, std::string_view token);

/// Writes a print copy to a folder only this user can create (see `PrivateFolder`), opens it with the default
/// application, and returns the save result {"status":"saved","fileName":<print name>}. The print name is shortened
/// (its ".pdf" kept) so that the file name fits the file system; print copies older than a day are removed first.
[[nodiscard]] Result<nlohmann::ordered_json> open_pdf_for_print(AppHandle& app, std::span<const std::uint8_t> bytes,
                                                                std::string_view suggested_name);

/// Position, from the front, of the first entry whose token equals `token` byte for byte.
[[nodiscard]] std::optional<std::size_t> position_of_token(const PendingPdfQueue& queue, std::string_view token);

/// `text` with each of < > : " / \ | ? * replaced by "-".
[[nodiscard]] std::string sanitize_file_name(std::string_view text);

} // namespace brisel::app
