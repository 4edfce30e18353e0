#pragma once
// Semantic-version precedence: which of two versions is newer. Build metadata does not count.

#include <compare>

#include "context/version.hpp"

namespace brisel::update {

/// Orders by major, minor and patch, then a release above any of its pre-releases, then the pre-release
/// identifiers one by one (numbers numerically and below words, words in ASCII order, fewer fields lower).
[[nodiscard]] std::strong_ordering compare_precedence(const context::SemanticVersion& a,
                                                      const context::SemanticVersion& b);

} // namespace brisel::update
