#pragma once
// Replacing the running program with a fresh start of itself (the process service's restart).

#include <string>
#include <vector>

namespace brisel::webview {

/// Executes this program's own file anew in this process with `arguments` (argv[0] as it was given). The new
/// image starts with descriptors 0 to 2 only, and under the program's own name (executing /proc/self/exe
/// would name it "exe"). Returns only when the exec failed, with the reason; every descriptor is still
/// open then.
[[nodiscard]] std::string exec_own_program(const std::vector<std::string>& arguments);

} // namespace brisel::webview
