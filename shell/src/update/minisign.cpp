/*
 * Reads minisign public-key and signature files that arrive as base64 text, and verifies data
 * against them with libsodium. Each file is decoded whole by decode_base64 and split by lines_of.
 * Its key or signature lines are base64 again and are decoded a second time. verify_minisign
 * checks the key id, then the signature over the data (plain, or over a BLAKE2b digest), then the
 * global signature over that signature and the trusted comment, and only then returns the comment.
 * sodium_ready runs libsodium's initialisation once, before any decoding.
 */
#include "update/minisign.hpp"
#include "update/messages.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <sodium.h>

namespace brisel::update {

namespace {

constexpr std::string_view kPlainAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// A key line holds the 2-byte algorithm, the 8-byte key id and the 32-byte Ed25519 key, 42 bytes
// in all.
constexpr std::size_t kKeyLineSize = 2 + 8 + 32;
// A signature line has the same 10-byte head, then a 64-byte signature: 74 bytes.
constexpr std::size_t kSignatureLineSize = 2 + 8 + 64;

// The views point into `text`, so it must outlive the result. "a\r\n\nb\n" gives {"a", "", "b"}:
// empty inner lines stay, and a final newline adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // With no further newline, find gives npos and min clamps it, so the last line runs to the
        // end of the text.
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool sodium_ready() {
    // The function-local static runs sodium_init on the first call only. A negative result makes
    // every later decode fail.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) {
        text.remove_suffix(1);
    }
    while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) {
        text.remove_prefix(1);
    }
    // Base64 never decodes to more bytes than it has characters, so a buffer of the text's size is
    // enough.
    std::string decoded(text.size(), '\0');
    std::size_t size = 0;
    const char* end = nullptr;
    // The "\r\n" ignore set lets line breaks inside the text pass. Requiring `end` at the text's
    // end rejects input where decoding stopped early, such as trailing non-base64 characters.
    if (!sodium_ready() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), text.data(), text.size(),
                          "\r\n", &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    decoded.resize(size);
    return decoded;
}

Result<MinisignPublicKey> MinisignPublicKey::from_key_line(std::string_view line) {
    const auto bytes = decode_base64(line);
    // Only the plain "Ed" algorithm is taken for a key, and the size must be exactly 42.
    if (!bytes || bytes->size() != kKeyLineSize || !bytes->starts_with(kPlainAlgorithm)) {
        return Failure{std::string{messages::kPublicKeyInvalid}};
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

Result<MinisignPublicKey> MinisignPublicKey::from_file_base64(std::string_view text) {
    const auto file = decode_base64(text);
    if (!file) {
        return Failure{std::string{messages::kPublicKeyNotBase64}};
    }
    const auto lines = lines_of(*file);
    // Lines after the key line are ignored.
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) {
        return Failure{std::string{messages::kPublicKeyInvalid}};
    }
    return from_key_line(lines[1]);
}

Result<std::string> verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_file_base64,
                                    const MinisignPublicKey& key) {
    const Failure invalid{std::string{messages::kSignatureInvalid}};
    const auto file = decode_base64(signature_file_base64);
    if (!file) {
        return Failure{std::string{messages::kSignatureNotBase64}};
    }
    const auto lines = lines_of(*file);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix)) {
        return invalid;
    }
    const auto signature = decode_base64(lines[1]);
    const auto global_signature = decode_base64(lines[3]);
    if (!signature || signature->size() != kSignatureLineSize || !global_signature ||
        global_signature->size() != crypto_sign_BYTES) {
        return invalid;
    }
    // The size check above guarantees all 74 bytes, so the head and the signature at offset 10 can
    // be read.
    const std::string_view algorithm = std::string_view{*signature}.substr(0, 2);
    // A foreign key id gets its own message, before any signature math.
    if (std::memcmp(signature->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
        return Failure{std::string{messages::kSignatureOtherKey}};
    }
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(signature->data() + 10);
    // An algorithm other than "Ed" or "ED" leaves -1 and is reported as a mismatch.
    int verified = -1;
    if (algorithm == kPlainAlgorithm) {
        verified = crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
    } else if (algorithm == kPrehashedAlgorithm) {
        // crypto_generichash_BYTES_MAX is 64, so this is an unkeyed BLAKE2b-512 digest of the
        // data.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data());
    }
    if (verified != 0) {
        return Failure{std::string{messages::kSignatureMismatch}};
    }
    // The global signature covers the signature and the trusted comment, so neither can be swapped.
    const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
    // The signed message is the 64 signature bytes followed by the comment text, without its
    // prefix.
    std::string signed_comment{signature->data() + 10, crypto_sign_BYTES};
    signed_comment += trusted_comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global_signature->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0) {
        return Failure{std::string{messages::kTrustedCommentAltered}};
    }
    return std::string{trusted_comment};
}

} // namespace brisel::update
