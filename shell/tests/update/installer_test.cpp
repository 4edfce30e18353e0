/*
 * Checks how a download is classified by its leading bytes, how the member names of a zip archive
 * are listed, and how a member name maps to an installer kind. It also fixes the exact command
 * lines built for the setup program and for the Windows Installer package. Because the expected
 * vectors spell out every switch in order, any change to switch order, quoting or the update
 * markers fails here first.
 */
#include <gtest/gtest.h>

#include "update/installer.hpp"
#include "zip_fixture.hpp"

namespace brisel::update {
namespace {

// Lets the table below write signatures as braced lists mixing character and integer literals;
// each literal is a constant that fits in a uint8_t, so the list converts without a narrowing
// error.
std::vector<std::uint8_t> bytes_of(std::initializer_list<std::uint8_t> bytes) { return bytes; }

// Only the first bytes decide the kind. "PK" alone is not enough: it must be followed by 3,4 or
// 5,6 or 7,8, or by "00" and then a second "PK" 3,4 mark. The installer package needs all eight
// signature bytes, so its first four alone give Unknown. Empty input gives Unknown rather than an
// error.
TEST(InstallerKind, ToldByTheFirstBytes) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        DownloadKind kind;
    } cases[] = {
        {"zip", bytes_of({'P', 'K', 3, 4, 0}), DownloadKind::ZipArchive},
        {"empty zip", bytes_of({'P', 'K', 5, 6}), DownloadKind::ZipArchive},
        {"zip data descriptor", bytes_of({'P', 'K', 7, 8}), DownloadKind::ZipArchive},
        {"spanned zip", bytes_of({'P', 'K', '0', '0', 'P', 'K', 3, 4}), DownloadKind::ZipArchive},
        {"setup program", bytes_of({'M', 'Z', 0x90, 0}), DownloadKind::SetupProgram},
        {"installer package", bytes_of({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}),
         DownloadKind::WindowsInstaller},
        {"package signature cut short", bytes_of({0xD0, 0xCF, 0x11, 0xE0}), DownloadKind::Unknown},
        {"PK without a member mark", bytes_of({'P', 'K', 1, 2}), DownloadKind::Unknown},
        {"plain text", bytes_of({'o', 'l', 0xC3, 0xA1}), DownloadKind::Unknown},
        {"nothing", {}, DownloadKind::Unknown},
    };
    for (const auto& entry : cases) {
        // The case name is streamed into the failure message so that a failing row names itself.
        EXPECT_EQ(detect_download_kind(entry.bytes), entry.kind) << entry.name;
    }
}

// zip_member_names keeps archive order and the directory prefix of each name.
// installer_kind_of_name then judges by the extension, and the upper-case ".EXE" still maps to
// SetupProgram.
TEST(InstallerKind, ListsTheMembersOfAZipArchive) {
    const auto archive = testing::make_zip({{"leia-me.txt", "oi"}, {"setup/Brisel.EXE", "MZ.."}});
    const auto names = zip_member_names(archive);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"leia-me.txt", "setup/Brisel.EXE"}));
    EXPECT_EQ(installer_kind_of_name((*names)[1]), DownloadKind::SetupProgram);
    EXPECT_EQ(installer_kind_of_name("pacote.msi"), DownloadKind::WindowsInstaller);
    EXPECT_EQ(installer_kind_of_name("leia-me.txt"), DownloadKind::Unknown);

    // A zip archive keeps its end-of-directory record at the end of the file, so dropping the last
    // 30 bytes removes it; zip_member_names then returns an empty optional instead of partial
    // names.
    auto cut = archive;
    cut.resize(cut.size() - 30);
    EXPECT_FALSE(zip_member_names(cut)) << "an archive cut short has no readable directory";
}

// The mode switch comes first: /P for Passive, /S for Quiet, none for BasicUi. /R follows only for
// those two modes, then /UPDATE and /ARGS. The program's arguments are quoted when empty, when
// they contain a space or tab, or when they start with a slash; a plain path stays bare. The third
// parameter's values ("/D=x") follow /ARGS unquoted.
TEST(InstallerArguments, SetupProgramGetsModeSwitchesThenTheProgramsArguments) {
    const std::vector<std::string> program{"C:\\Docs\\a.pdf", "", "com espaço", "tab\there", "/flag"};
    EXPECT_EQ(setup_program_arguments(InstallMode::Passive, program, {}),
              (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "C:\\Docs\\a.pdf", "\"\"", "\"com espaço\"",
                                        "\"tab\there\"", "\"/flag\""}));
    EXPECT_EQ(setup_program_arguments(InstallMode::Quiet, {}, {"/D=x"}),
              (std::vector<std::string>{"/S", "/R", "/UPDATE", "/ARGS", "/D=x"}));
    EXPECT_EQ(setup_program_arguments(InstallMode::BasicUi, {}, {}), (std::vector<std::string>{"/UPDATE", "/ARGS"}));
}

// The msiexec line is /i and the package path in quotes, then the mode switch at index 2, then
// restart prompt and relaunch properties. LAUNCHAPPARGS joins the program's arguments with one
// space inside a single pair of quotes. For Quiet and BasicUi only the mode switch at index 2 is
// checked here.
TEST(InstallerArguments, WindowsInstallerPackage) {
    EXPECT_EQ(windows_installer_arguments(InstallMode::Passive, "C:\\Temp\\u\\brisel.msi", {"a.pdf", "b.pdf"}, {}),
              (std::vector<std::string>{"/i", "\"C:\\Temp\\u\\brisel.msi\"", "/passive", "/promptrestart",
                                        "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"a.pdf b.pdf\""}));
    EXPECT_EQ(windows_installer_arguments(InstallMode::Quiet, "p.msi", {}, {})[2], "/quiet");
    EXPECT_EQ(windows_installer_arguments(InstallMode::BasicUi, "p.msi", {}, {})[2], "/qb+");
    // Given a Windows folder, the program path is that folder plus System32\msiexec.exe. Without
    // one, only the bare program name is returned.
    EXPECT_EQ(windows_installer_program("C:\\Windows"), "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(windows_installer_program(std::nullopt), "msiexec.exe");
    // Arguments are joined with single spaces, with none leading or trailing.
    EXPECT_EQ(join_arguments({"/P", "/R", "/UPDATE"}), "/P /R /UPDATE");
}

} // namespace
} // namespace brisel::update
