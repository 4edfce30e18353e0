#include "webview/own_program.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace brisel::webview {

std::string exec_own_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Whatever the libraries opened (their files, the display and bus connections) is closed by the exec
    // itself, so a failed exec leaves the running program intact.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        return std::string{"cannot mark descriptors to close: "} + std::strerror(errno);
    }
    ::execv(error ? "/proc/self/exe" : program.c_str(), argv.data());
    return std::strerror(errno);
}

} // namespace brisel::webview
