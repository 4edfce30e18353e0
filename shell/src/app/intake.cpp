#include "intake.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/log.hpp"
#include "base/text.hpp"
#include "messages.hpp"
#include "pending_pdf.hpp"
#include "text.hpp"

namespace brisel::app {

namespace {

/// The last component of `path`: trailing separators and "." components do not count, and ".." is none.
std::string_view last_component(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            last = part;
        }
        start = end + 1;
    }
    return last == ".." ? std::string_view{} : last;
}

/// The text after the last "." of a file name; none when there is no "." or only a leading one.
std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

Failure refusal(std::string_view message) { return Failure{std::string{message}}; }

std::vector<std::string> pdfs_among(std::span<const std::string> candidates) {
    std::vector<std::string> pdfs;
    std::ranges::copy_if(candidates, std::back_inserter(pdfs), [](const std::string& arg) { return is_pdf_path(arg); });
    return pdfs;
}

void warn_refusal(std::string_view prefix, const Status& status) {
    if (!status.ok()) {
        log::warn(kLogTarget, std::string{prefix} + status.error());
    }
}

} // namespace

bool is_pdf_path(const std::filesystem::path& path) {
    const std::string_view name = last_component(path.native());
    if (name.empty()) {
        return false;
    }
    const auto extension = extension_of(name);
    // Exactly three bytes that read "pdf" in any ASCII case: this also rules out non-ASCII look-alikes.
    return extension && extension->size() == 3 && ends_with_ascii_nocase(*extension, "pdf");
}

std::vector<std::string> find_pdf_os_arguments(std::span<const std::string> args_after_program) {
    return pdfs_among(args_after_program);
}

std::vector<std::string> find_forwarded_pdf_arguments(std::span<const std::string> argv) {
    if (argv.empty()) {
        return {};
    }
    return pdfs_among(argv.subspan(1));
}

Status queue_pdf(AppHandle& app, const std::filesystem::path& path, Announce announce) {
    if (!is_pdf_path(path)) {
        return refusal(messages::kNotAPdf);
    }
    // No file name holds a NUL: the system would read the path only up to it and name another file.
    if (path.native().find('\0') != std::string::npos) {
        return refusal(messages::kPdfNotFound);
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return refusal(messages::kPdfNotFound);
    }
    struct stat info {};
    if (::stat(canonical.c_str(), &info) != 0) {
        return refusal(messages::kPdfNotVerifiable);
    }
    // Only a regular file is read later: folders, FIFOs, sockets and devices are refused here.
    if (!S_ISREG(info.st_mode)) {
        return refusal(messages::kNotAFile);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxPdfSize) {
        return refusal(messages::kPdfTooLarge);
    }
    const std::string name = canonical.filename().native();
    if (name.empty() || !is_valid_utf8(name)) {
        return refusal(messages::kInvalidPdfName);
    }

    PendingPdfEntry entry{.token = next_request_id(), .name = name, .size = size, .path = canonical};
    const PendingPdf notice = PendingPdf::of(entry);
    const Status queued =
        app.pending_pdf_state().with_queue([&entry](PendingPdfQueue& queue) { queue.push_back(std::move(entry)); });
    if (!queued.ok()) {
        return queued;
    }
    if (announce == Announce::Yes && !app.emit_to_all(kPdfOpenRequestedEvent, notice.to_json())) {
        return refusal(messages::kNotifyFailed);
    }
    return {};
}

void setup_app(AppHandle& app) {
    const std::vector<std::string> args = app.process_arguments();
    if (args.empty()) {
        return;
    }
    // Every PDF named is opened: a desktop "Open with" on several files starts one launch naming them all.
    for (const std::string& pdf : find_pdf_os_arguments(std::span{args}.subspan(1))) {
        warn_refusal(messages::kStartupPdfRefused, queue_pdf(app, pdf, Announce::No));
    }
}

void on_second_instance(AppHandle& app, std::span<const std::string> argv,
                        const std::filesystem::path& working_folder) {
    for (const std::string& pdf : find_forwarded_pdf_arguments(argv)) {
        // The later launch named the file relative to its own folder, not to ours.
        std::filesystem::path path{pdf};
        if (path.is_relative() && !working_folder.empty()) {
            path = working_folder / path;
        }
        warn_refusal(messages::kLaterPdfRefused, queue_pdf(app, path, Announce::Yes));
    }
    app.focus_window(kMainWindowLabel);
}

} // namespace brisel::app
