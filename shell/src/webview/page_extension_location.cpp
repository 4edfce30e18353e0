/*
 * Picks the single folder the page extension loads from: the build tree's extension folder when
 * the program runs from the build tree's program folder, otherwise the installed folder relative
 * to the program.
 */
#include "webview/page_extension_location.hpp"

namespace brisel::webview {

std::filesystem::path page_extension_folder_for(const std::filesystem::path& program_folder,
                                                const PageExtensionPlaces& places) {
    // Both sides are normalized, so "a/./b" matches "a/b". An empty build_programs never matches,
    // not even an empty program folder.
    if (!places.build_programs.empty() &&
        program_folder.lexically_normal() == places.build_programs.lexically_normal()) {
        return places.build_extension.lexically_normal();
    }
    return (program_folder / places.installed_relative).lexically_normal();
}

} // namespace brisel::webview
