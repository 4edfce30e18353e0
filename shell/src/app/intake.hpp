#pragma once
// Intake of PDF paths handed to the program: the first launch's command line and later launches.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app_handle.hpp"
#include "base/result.hpp"

namespace brisel::app {

/// Emission of "pdf-open-requested" after queueing.
enum class Announce { No, Yes };

/// Whether the path names a PDF by its extension ("pdf" in any ASCII letter case).
[[nodiscard]] bool is_pdf_path(const std::filesystem::path& path);

/// Every PDF among the process's arguments after the program path, in their order.
[[nodiscard]] std::vector<std::string> find_pdf_os_arguments(std::span<const std::string> args_after_program);

/// Every PDF among a later launch's forwarded argument vector (its first element, the program path, is
/// skipped), in their order.
[[nodiscard]] std::vector<std::string> find_forwarded_pdf_arguments(std::span<const std::string> argv);

/// Checks `path`, queues it under a new token and, with `Announce::Yes`, sends "pdf-open-requested".
/// A relative path resolves against this process's current folder.
Status queue_pdf(AppHandle& app, const std::filesystem::path& path, Announce announce);

/// The setup hook: queues each PDF of the first launch in order (no event). A refusal becomes a warning
/// and the next PDF is still tried.
void setup_app(AppHandle& app);

/// The single-instance callback: queues and announces each PDF of a later launch in order, then asks the
/// window "main" for focus. A relative path resolves against `working_folder`, the later launch's own.
void on_second_instance(AppHandle& app, std::span<const std::string> argv, const std::filesystem::path& working_folder);

} // namespace brisel::app
