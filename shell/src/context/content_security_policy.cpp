/*
 * Completes a configured policy for one page. parse_policy splits it into ordered directives,
 * append_sources adds the hash sources of one kind to one directive, and complete_policy joins the
 * result with "; ". Script hashes are handled before style hashes, and a directive created for
 * hashes goes at the end.
 */
#include "context/content_security_policy.hpp"

#include <algorithm>
#include <vector>

namespace brisel::context {

namespace {

struct Directive {
    std::string name;
    std::string sources; // the text after the name, trimmed
};

// Only spaces and tabs are trimmed; an all-blank text yields empty.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Empty parts, such as those from ";;" or a trailing ";", are dropped. Example: "default-src
// 'self';; img-src  data: " gives ("default-src", "'self'") and ("img-src", "data:").
std::vector<Directive> parse_policy(std::string_view policy) {
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        const std::size_t end = std::min(policy.find(';', start), policy.size());
        const std::string_view part = trim(policy.substr(start, end - start));
        if (!part.empty()) {
            const std::size_t space = part.find(' ');
            directives.push_back({std::string{part.substr(0, space)}, space == std::string_view::npos
                                                                          ? std::string{}
                                                                          : std::string{trim(part.substr(space))}});
        }
        start = end + 1;
    }
    return directives;
}

void append_sources(std::vector<Directive>& directives, std::string_view name, std::span<const HashSource> hashes,
                    HashKind kind) {
    // Only the first directive of that name receives hashes. A new one is added only when at least
    // one hash of the kind exists.
    auto directive = std::ranges::find(directives, name, &Directive::name);
    for (const HashSource& hash : hashes) {
        if (hash.kind != kind) {
            continue;
        }
        if (directive == directives.end()) {
            directives.push_back({std::string{name}, {}});
            directive = directives.end() - 1;
        }
        if (!directive->sources.empty()) {
            directive->sources += ' ';
        }
        directive->sources += hash.text;
    }
}

} // namespace

std::string complete_policy(std::string_view configured, std::span<const HashSource> hashes) {
    std::vector<Directive> directives = parse_policy(configured);
    append_sources(directives, "script-src", hashes, HashKind::Script);
    append_sources(directives, "style-src", hashes, HashKind::Style);
    std::string policy;
    for (const Directive& directive : directives) {
        if (!policy.empty()) {
            policy += "; ";
        }
        policy += directive.name;
        // A directive without sources is written as its bare name.
        if (!directive.sources.empty()) {
            policy += ' ';
            policy += directive.sources;
        }
    }
    return policy;
}

} // namespace brisel::context
