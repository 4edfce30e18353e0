// Process entry of `brisel-pdf`. A later launch offers its arguments to the running instance and ends,
// having loaded GIO and nothing else; otherwise this process becomes the full program (`brisel-pdf-window`
// beside this file) with the same arguments, environment and process id.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/messages.hpp"
#include "context/config_values.hpp"
#include "webview/gtk/launch_hand_over.hpp"

namespace {

constexpr const char* kFullProgram = "brisel-pdf-window";
constexpr int kFatalStatus = 101;

} // namespace

int main(int, char** argv) {
    using brisel::webview::LaunchHandOver;
    if (brisel::webview::hand_over_to_running_instance(brisel::context::kAppIdentifier) == LaunchHandOver::Handed) {
        return 0;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path program = (error ? std::filesystem::path{argv[0]} : self).parent_path() / kFullProgram;
    // argv[0] stays as given: the window's class and the process's own argument list follow it.
    execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: %s: %s\n", brisel::app::messages::kRunFailed.data(), program.c_str(),
                 std::strerror(errno));
    return kFatalStatus;
}
