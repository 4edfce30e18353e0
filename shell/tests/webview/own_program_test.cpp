// The restart's exec, run in a child of this test: the child opens descriptors the way libraries do (not
// closed on exec), then executes its own program anew, which reports what it holds.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "webview/own_program.hpp"

namespace brisel::webview {
namespace {

constexpr const char* kReportVariable = "BRISEL_OWN_PROGRAM_REPORT";
constexpr const char* kReporterTest = "OwnProgram.ReportsWhatTheNewImageHolds";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in{path};
    return {std::istreambuf_iterator<char>{in}, {}};
}

// Runs only in the new image that the next test starts: writes its name and its open descriptors.
TEST(OwnProgram, ReportsWhatTheNewImageHolds) {
    const char* report = std::getenv(kReportVariable);
    if (report == nullptr) {
        GTEST_SKIP() << "runs only as the new image of ExecutesItselfWithTheStandardDescriptorsOnly";
    }
    std::string held;
    for (const auto& entry : std::filesystem::directory_iterator{"/proc/self/fd"}) {
        held += entry.path().filename().string() + " ";
    }
    std::ofstream{report} << read_file("/proc/self/comm") << held;
}

TEST(OwnProgram, ExecutesItselfWithTheStandardDescriptorsOnly) {
    if (std::getenv(kReportVariable) != nullptr) {
        GTEST_SKIP();
    }
    const std::filesystem::path report =
        std::filesystem::temp_directory_path() / ("brisel-own-program-" + std::to_string(::getpid()));
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // What the libraries of a running program leave open: files and a pipe, none closed on exec.
        static_cast<void>(::open("/proc/meminfo", O_RDONLY));
        static_cast<void>(::open("/dev/urandom", O_RDONLY));
        int ends[2];
        static_cast<void>(::pipe(ends));
        ::setenv(kReportVariable, report.c_str(), 1);
        const std::string failure = exec_own_program({program, std::string{"--gtest_filter="} + kReporterTest});
        ::_exit(failure.empty() ? 3 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string held = read_file(report);
    std::filesystem::remove(report);

    // The name is the program's file name (at most 15 bytes), not "exe".
    const std::string name = std::filesystem::path{program}.filename().string().substr(0, 15);
    ASSERT_TRUE(held.starts_with(name + "\n")) << held;
    // 0 to 2, and 3, the listing's own: the four the child opened are gone.
    EXPECT_EQ(held.substr(name.size() + 1), "0 1 2 3 ");
}

} // namespace
} // namespace brisel::webview
