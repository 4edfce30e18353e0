/*
 * Checks `compare_precedence` on parsed semantic versions. Each listed pair must compare less in
 * one argument order and greater in the other. Build metadata after a plus sign must leave
 * precedence equal.
 */
#include <gtest/gtest.h>

#include "update/version_order.hpp"

namespace brisel::update {
namespace {

// Parses one version for a test case. Unparsable text marks the test failed but still returns a
// default-constructed version, so the comparisons after it still run.
context::SemanticVersion v(std::string_view text) {
    const auto version = context::SemanticVersion::parse(text);
    EXPECT_TRUE(version) << text;
    return version.value_or(context::SemanticVersion{});
}

TEST(VersionPrecedence, OrdersAsSemanticVersioningSays) {
    // Each pair: lower, higher.
    const std::pair<const char*, const char*> ascending[] = {
        {"2.2.3", "2.2.4"},
        {"2.2.3", "2.3.0"},
        {"2.2.3", "3.0.0"},
        {"2.2.9", "2.2.10"},
        {"2.10.0", "10.0.0"},
        {"2.2.4-rc.1", "2.2.4"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"2.2.2", "2.2.3-rc.1"},
    };
    // Comparing each pair in both argument orders catches a comparison that answers the same way
    // whatever its inputs.
    for (const auto& [lower, higher] : ascending) {
        EXPECT_EQ(compare_precedence(v(lower), v(higher)), std::strong_ordering::less) << lower << " < " << higher;
        EXPECT_EQ(compare_precedence(v(higher), v(lower)), std::strong_ordering::greater) << higher << " > " << lower;
    }
}

TEST(VersionPrecedence, IgnoresBuildMetadata) {
    EXPECT_EQ(compare_precedence(v("2.2.3+win.7"), v("2.2.3")), std::strong_ordering::equal);
    EXPECT_EQ(compare_precedence(v("2.2.3-rc.1+a"), v("2.2.3-rc.1+b")), std::strong_ordering::equal);
}

} // namespace
} // namespace brisel::update
