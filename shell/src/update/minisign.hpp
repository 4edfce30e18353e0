#pragma once
// Minisign signatures: the public key and the signature arrive as base64 text of minisign's files. Both
// the plain Ed25519 form ("Ed") and the prehashed form ("ED", BLAKE2b-512 of the data) are verified, and so
// is the global signature over the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace brisel::update {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    /// From the base64 text of a public-key file (a comment line, then the key line).
    [[nodiscard]] static Result<MinisignPublicKey> from_file_base64(std::string_view text);
    /// From the key line alone (base64 of "Ed", the key id and the key).
    [[nodiscard]] static Result<MinisignPublicKey> from_key_line(std::string_view line);
};

/// Verifies `data` against the base64 text of a signature file. Success only when the key ids match and
/// both the signature and the global signature hold; it gives the trusted comment (without its
/// "trusted comment: " prefix), which the signer vouched for together with the data.
[[nodiscard]] Result<std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                  std::string_view signature_file_base64, const MinisignPublicKey& key);

/// Decodes standard base64, tolerating line breaks around the text; nothing on bad input.
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

} // namespace brisel::update
