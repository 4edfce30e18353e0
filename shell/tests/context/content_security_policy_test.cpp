/*
 * Checks complete_policy, which adds hash sources to a policy text: each hash goes to the
 * directive of its kind in the given order, a missing directive is added only when it has hashes,
 * and the text is tidied into "; "-separated directives.
 */
#include <gtest/gtest.h>

#include "context/content_security_policy.hpp"

namespace brisel::context {
namespace {

TEST(CompletePolicy, AppendsEachKindToItsDirective) {
    const HashSource hashes[] = {
        {HashKind::Script, "'sha256-s1'"}, {HashKind::Style, "'sha256-c1'"}, {HashKind::Script, "'sha256-s2'"}};
    // Script hashes keep their relative order across a style hash between them, and each is added
    // after the sources already in its directive.
    EXPECT_EQ(complete_policy("default-src 'self'; style-src 'self'; script-src 'self' 'wasm-unsafe-eval'", hashes),
              "default-src 'self'; style-src 'self' 'sha256-c1'; script-src 'self' 'wasm-unsafe-eval' 'sha256-s1' "
              "'sha256-s2'");
}

TEST(CompletePolicy, AddsAMissingDirectiveOnlyWhenItHasHashes) {
    const HashSource scripts[] = {{HashKind::Script, "'sha256-s1'"}};
    // The added directive holds only the hashes, with no 'self', and is joined with "; " after the
    // trailing ';' is dropped.
    EXPECT_EQ(complete_policy("default-src 'self';", scripts), "default-src 'self'; script-src 'sha256-s1'");
    // With no hashes the policy is only tidied: outer spaces, the space before ';', the empty
    // directive between ";;" and the trailing space all go.
    EXPECT_EQ(complete_policy("  default-src 'self' ;; img-src data: ", {}), "default-src 'self'; img-src data:");
}

} // namespace
} // namespace brisel::context
