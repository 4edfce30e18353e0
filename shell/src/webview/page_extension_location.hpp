#pragma once
// Where the page extension is loaded from. A library in that folder runs inside the page's process, so it is
// exactly one folder: the one the build installs it to (relative to the installed program), or the build
// tree's own when the program runs from the build tree. Never a folder beside the program: in a
// user-writable install, anything dropped there would load into the page.

#include <filesystem>

namespace brisel::webview {

struct PageExtensionPlaces {
    /// The build tree's folder of programs, and its folder of the page extension.
    std::filesystem::path build_programs;
    std::filesystem::path build_extension;
    /// The installed extension's folder relative to the installed program's folder.
    std::filesystem::path installed_relative;
};

/// The page extension's folder for the program whose folder is `program_folder`.
[[nodiscard]] std::filesystem::path page_extension_folder_for(const std::filesystem::path& program_folder,
                                                              const PageExtensionPlaces& places);

} // namespace brisel::webview
