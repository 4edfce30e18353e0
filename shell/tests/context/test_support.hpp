/*
 * Both helpers throw std::runtime_error when their library fails, so a test stops at once instead
 * of comparing with a broken value.
 */
#pragma once
// Small helpers shared by the context tests: brotli streams and SHA-256 hash sources made on the spot.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

namespace brisel::context::testing {

inline std::vector<std::uint8_t> brotli(std::string_view text) {
    // The encoder writes at most this bound; the extra 64 bytes leave spare room, and the size is
    // trimmed to the real output below.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 64;
    std::vector<std::uint8_t> out(size);
    // Quality 5 with window 22 in generic mode; on success size is updated to the number of bytes
    // written.
    if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
        throw std::runtime_error{"brotli failed"};
    }
    out.resize(size);
    return out;
}

// Returns the source in the form the asset table stores, "'sha256-" plus the base64 of the digest
// plus "'".
inline std::string sha256_source(std::string_view content) {
    // sodium_init may run more than once; only a negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error{"sodium failed"};
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    // Sized for the padded base64 of 32 bytes including the terminating zero, so std::string reads
    // up to that zero.
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string{base64} + "'";
}

} // namespace brisel::context::testing
