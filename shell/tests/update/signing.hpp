/*
 * SigningKey makes a fresh Ed25519 key pair for each instance and writes key and signature files
 * in minisign's text layout. The binary part of each line is base64-encoded, and then the whole
 * file is base64-encoded again. sign adds a second, global signature over the data signature
 * followed by the trusted comment, which lets a verifier detect an edited comment.
 */
#pragma once
// Test helper: a minisign key pair made with libsodium, and minisign files in base64 as the update feed and
// the configuration carry them.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace brisel::update::testing {

inline std::string to_base64(std::string_view bytes) {
    // sodium_base64_ENCODED_LEN counts the terminating zero. The buffer is therefore one byte
    // larger than the text, and the standard alphabet with padding is used.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

enum class Form { Plain, Prehashed };

class SigningKey {
public:
    // The default id is the same eight bytes for every instance, so two default keys share an id
    // but differ in key material. sodium_init must succeed before any other libsodium call and may
    // be called more than once.
    explicit SigningKey(std::string_view key_id = "\x01\x02\x03\x04\x05\x06\x07\x08") : m_key_id{key_id} {
        if (sodium_init() < 0) {
            throw std::runtime_error{"libsodium"};
        }
        crypto_sign_keypair(m_public.data(), m_secret.data());
    }

    /// Base64 of the public-key file.
    [[nodiscard]] std::string public_key_file() const {
        // The key line is "Ed" (2 bytes), the id (8) and the public key (32), 42 bytes in all,
        // base64-encoded and placed after the untrusted comment line.
        const std::string line = to_base64("Ed" + m_key_id + bytes(m_public));
        return to_base64("untrusted comment: minisign public key\n" + line + "\n");
    }

    /// Base64 of a signature file of `data`.
    [[nodiscard]] std::string sign(std::span<const std::uint8_t> data, Form form = Form::Prehashed,
                                   std::string trusted_comment = "timestamp:1700000000\tfile:setup.exe") const {
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        std::string algorithm = "Ed";
        // The digest uses crypto_generichash at its largest length of 64 bytes. The result is
        // signed in place of the data and marked "ED".
        if (form == Form::Prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
            crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), m_secret.data());
            algorithm = "ED";
        } else {
            crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), m_secret.data());
        }
        // The global signature covers the 64-byte data signature followed by the comment text,
        // without the "trusted comment: " prefix.
        const std::string global_input = bytes(signature) + trusted_comment;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                             global_input.size(), m_secret.data());
        // Produces four lines, each ending in a newline: the untrusted comment, base64 of
        // algorithm, id and signature, the trusted comment line, and base64 of the global
        // signature.
        return to_base64("untrusted comment: signature from minisign secret key\n" +
                         to_base64(algorithm + m_key_id + bytes(signature)) + "\ntrusted comment: " + trusted_comment +
                         "\n" + to_base64(bytes(global)) + "\n");
    }

private:
    template <std::size_t N>
    static std::string bytes(const std::array<unsigned char, N>& value) {
        return {reinterpret_cast<const char*>(value.data()), N};
    }

    std::string m_key_id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
};

} // namespace brisel::update::testing
