#pragma once
// Intake of PDF paths handed to the program: the first launch's command line and later launches.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app_handle.hpp"
#include "result.hpp"

namespace brisel::app {

/// Emission of "pdf-open-requested" after queueing.
enum class Announce { No, Yes };

/// Whether the path names a PDF by its extension ("pdf" in any ASCII letter case).
[[nodiscard]] bool is_pdf_path(const std::filesystem::path& path);

/// The first PDF among the process's arguments after the program path.
[[nodiscard]] std::optional<std::string> find_pdf_os_argument(std::span<const std::string> args_after_program);

/// The first PDF among a later launch's forwarded argument vector (its first element, the program path,
/// is skipped).
[[nodiscard]] std::optional<std::string> find_forwarded_pdf_argument(std::span<const std::string> argv);

/// Checks `path`, queues it under a new token and, with `Announce::Yes`, sends "pdf-open-requested".
/// A relative path resolves against this process's current folder.
Status queue_pdf(AppHandle& app, const std::filesystem::path& path, Announce announce);

/// The setup hook: queues the first launch's PDF (no event). Refusals become warnings.
void setup_app(AppHandle& app);

/// The single-instance callback: queues and announces a later launch's PDF, then asks the window "main"
/// for focus. A relative path resolves against `working_folder`, the later launch's own.
void on_second_instance(AppHandle& app, std::span<const std::string> argv,
                        const std::filesystem::path& working_folder);

} // namespace brisel::app
