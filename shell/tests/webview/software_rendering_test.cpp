/*
 * Checks only_software_rasteriser, which takes a folder standing for /dev/dri and an override
 * value for Mesa (null when unset) and answers whether only software rendering is available. With
 * no override, it must say yes for a missing or empty folder or one with a display node alone, and
 * no once a render node is present. The override's text is then read as a yes or a no the way Mesa
 * reads it.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "webview/gtk/software_rendering.hpp"

namespace brisel::webview::gtk {
namespace {

/// A stand-in for /dev/dri holding the named nodes (plain files), removed at the end.
class DriFolder {
public:
    // The folder name holds the process id, so separate test processes don't share one.
    DriFolder() : m_path{std::filesystem::temp_directory_path() / ("brisel-dri-" + std::to_string(::getpid()))} {
        std::filesystem::create_directories(m_path);
    }
    ~DriFolder() { std::filesystem::remove_all(m_path); }
    DriFolder(const DriFolder&) = delete;
    DriFolder& operator=(const DriFolder&) = delete;

    // Creates a one-byte file named like a device node, then sets its permission bits.
    void add(const std::string& name, mode_t mode) {
        std::ofstream{m_path / name}.put('\0');
        ::chmod((m_path / name).c_str(), mode);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

TEST(SoftwareRendering, OnlySoftwareWithoutAnOpenableRenderNode) {
    DriFolder dri;
    EXPECT_TRUE(only_software_rasteriser(dri.path() / "missing", nullptr));
    EXPECT_TRUE(only_software_rasteriser(dri.path(), nullptr));
    dri.add("card0", 0666); // a display node alone draws nothing for the page's process
    EXPECT_TRUE(only_software_rasteriser(dri.path(), nullptr));
    dri.add("renderD128", 0666);
    EXPECT_FALSE(only_software_rasteriser(dri.path(), nullptr));
}

TEST(SoftwareRendering, MesaForcedToSoftwareReadsAsMesaReadsIt) {
    DriFolder dri;
    dri.add("renderD128", 0666);
    // Values read as yes force software even beside an openable render node; values read as no
    // leave the answer to the node.
    for (const char* yes : {"1", "true", "YES", "y"}) {
        EXPECT_TRUE(only_software_rasteriser(dri.path(), yes)) << yes;
    }
    for (const char* no : {"0", "false", "", "no"}) {
        EXPECT_FALSE(only_software_rasteriser(dri.path(), no)) << no;
    }
}

} // namespace
} // namespace brisel::webview::gtk
