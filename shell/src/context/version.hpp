#pragma once
// The two parsed values of the configuration: a semantic version and a URL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::context {

struct SemanticVersion {
    std::uint64_t major{0};
    std::uint64_t minor{0};
    std::uint64_t patch{0};
    std::string pre_release;
    std::string build;

    [[nodiscard]] static std::optional<SemanticVersion> parse(std::string_view text);
    [[nodiscard]] std::string to_string() const;
    bool operator==(const SemanticVersion&) const = default;
};

/// An absolute URL with an authority: scheme://host[:port]/path.
struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;

    [[nodiscard]] static std::optional<Url> parse(std::string_view text);
};

} // namespace brisel::context
