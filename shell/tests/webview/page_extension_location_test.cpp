#include <gtest/gtest.h>

#include "webview/page_extension_location.hpp"

namespace brisel::webview {
namespace {

const PageExtensionPlaces kPlaces{.build_programs = "/src/build/shell",
                                  .build_extension = "/src/build/shell/web-extensions",
                                  .installed_relative = "../lib/brisel-pdf/web-extensions"};

// The build tree's programs take the build's own folder; any other copy of the program takes the installed
// folder relative to itself, even when a folder named like the build's lies beside it.
TEST(PageExtensionLocation, OneFolderForEachProgramAndNeverOneBesideAnInstalledOne) {
    struct Case {
        const char* label;
        std::filesystem::path program_folder;
        std::filesystem::path expected;
    };
    for (const Case& c : {
             Case{"the build tree's program", "/src/build/shell", "/src/build/shell/web-extensions"},
             Case{"an installed program", "/usr/bin", "/usr/lib/brisel-pdf/web-extensions"},
             Case{"a user-writable install", "/home/ana/.local/bin", "/home/ana/.local/lib/brisel-pdf/web-extensions"},
             Case{"a copy of the program elsewhere", "/tmp/copy", "/tmp/lib/brisel-pdf/web-extensions"},
         }) {
        SCOPED_TRACE(c.label);
        const auto folder = page_extension_folder_for(c.program_folder, kPlaces);
        EXPECT_EQ(folder, c.expected);
    }
}

} // namespace
} // namespace brisel::webview
