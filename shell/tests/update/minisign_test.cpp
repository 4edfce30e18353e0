/*
 * Tests verify_minisign and MinisignPublicKey against signatures made by the test SigningKey and,
 * where it is installed, by the minisign tool. Keys and signatures travel as base64 of the whole
 * minisign text file, so cases build or edit that text before verifying. The refusal cases tell
 * apart a wrong data signature, a different key id, an edited trusted comment and input that is no
 * signature file at all, each by a fragment of its error message.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "signing.hpp"
#include "update/minisign.hpp"

namespace brisel::update {
namespace {

using testing::Form;
using testing::SigningKey;
using testing::to_base64;

// Copies each character as one byte, since verification works on the raw bytes of the download.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// EXPECT_TRUE is used here because gtest's ASSERT macros only work in functions returning void.
MinisignPublicKey key_of(const SigningKey& signer) {
    auto key = MinisignPublicKey::from_file_base64(signer.public_key_file());
    EXPECT_TRUE(key.ok());
    return key.value();
}

TEST(Minisign, VerifiesBothSignatureForms) {
    const SigningKey signer;
    const auto data = bytes_of("MZ instalador 2.2.4");
    // Plain signs the bytes themselves and is marked "Ed"; Prehashed signs a BLAKE2b digest and is
    // marked "ED". verify_minisign must accept both.
    for (const Form form : {Form::Plain, Form::Prehashed}) {
        const auto status = verify_minisign(data, signer.sign(data, form), key_of(signer));
        EXPECT_TRUE(status.ok()) << status.error();
    }
}

TEST(Minisign, RefusesEverySignatureThatDoesNotHold) {
    const SigningKey signer;
    // The default constructor always uses the same eight-byte id. This key therefore passes the
    // key-id comparison and fails only at the Ed25519 check, with the same message as changed
    // data. other_id is refused earlier, with its own message.
    const SigningKey other_with_same_id;
    const SigningKey other_id{"\x09\x09\x09\x09\x09\x09\x09\x09"};
    const auto data = bytes_of("MZ instalador 2.2.4");
    auto changed = data;
    // Flipping the lowest bit of the last byte makes the data differ by exactly one bit.
    changed.back() ^= 1;

    // A signature file whose trusted comment was edited after signing.
    std::string file = *decode_base64(signer.sign(data));
    // "file:setup.exe" and "file:other.exe" are both 14 characters, so the file keeps its layout
    // and the data signature still holds. Only the global signature, which covers the data
    // signature plus the trusted comment, stops matching.
    file.replace(file.find("file:setup.exe"), 14, "file:other.exe");
    const std::string edited_comment = to_base64(file);

    const struct {
        const char* name;
        std::string signature;
        std::vector<std::uint8_t> data;
        const char* message_part;
    } cases[] = {
        {"changed download", signer.sign(data), changed, "não confere"},
        {"changed download, plain form", signer.sign(data, Form::Plain), changed, "não confere"},
        {"another key with the same id", other_with_same_id.sign(data), data, "não confere"},
        {"another key id", other_id.sign(data), data, "outra chave"},
        {"edited trusted comment", edited_comment, data, "comentário confiável"},
        {"not base64", "%%% não é base64", data, "base64"},
        {"base64 of something else", to_base64("untrusted comment: x\n"), data, "inválida"},
        {"empty", "", data, "inválida"},
    };
    // Every case is verified against the first signer's key, so the two other keys stand for
    // signatures from someone else.
    for (const auto& entry : cases) {
        const auto status = verify_minisign(entry.data, entry.signature, key_of(signer));
        ASSERT_FALSE(status.ok()) << entry.name;
        EXPECT_NE(status.error().find(entry.message_part), std::string::npos) << entry.name << ": " << status.error();
    }
}

// A key file needs an untrusted-comment first line and a base64 key line of exactly 42 bytes: 2
// for "Ed", 8 for the id and 32 for the Ed25519 key. The bad cases give non-base64 text, a comment
// alone, a key line that is too short, and a correct 42-byte line without the comment line.
TEST(Minisign, ReadsOnlyWellFormedPublicKeys) {
    EXPECT_TRUE(MinisignPublicKey::from_file_base64(SigningKey{}.public_key_file()).ok());
    for (const std::string& bad : {std::string{"@@@"}, to_base64("untrusted comment: only a comment\n"),
                                   to_base64("untrusted comment: c\n" + to_base64("Ed short") + "\n"),
                                   to_base64("no comment line\n" + to_base64(std::string(42, 'E')) + "\n")}) {
        EXPECT_FALSE(MinisignPublicKey::from_file_base64(bad).ok()) << bad;
    }
}

/// The minisign tool itself, where it is installed: keys and signatures exactly as the maker makes them.
TEST(Minisign, VerifiesWhatTheMinisignToolSigns) {
    // std::system returns nonzero when the command is missing or fails, so the test skips rather
    // than fails where the tool is absent.
    if (std::system("minisign -v > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "minisign is not installed";
    }
    // The process id in the folder name keeps concurrent runs from sharing files.
    const auto folder = std::filesystem::temp_directory_path() / ("minisign-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = [&](const char* name) { return (folder / name).string(); };
    std::ofstream{path("setup.exe"), std::ios::binary} << "MZ instalador assinado pela ferramenta";
    // Generates a key pair without a password (-W), and -f overwrites files left in the folder by
    // an earlier run. Signing then writes setup.exe.minisig next to the signed file.
    const std::string generate =
        "minisign -G -W -f -p " + path("key.pub") + " -s " + path("key.sec") + " > /dev/null 2>&1";
    const std::string sign = "minisign -S -s " + path("key.sec") + " -m " + path("setup.exe") + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    ASSERT_EQ(std::system(sign.c_str()), 0);
    const auto read = [&](const char* name) {
        std::ifstream in{path(name), std::ios::binary};
        return std::string{std::istreambuf_iterator<char>{in}, {}};
    };
    // The tool writes the raw text files, so they are base64-encoded to match the form that
    // from_file_base64 and verify_minisign take.
    auto key = MinisignPublicKey::from_file_base64(to_base64(read("key.pub")));
    ASSERT_TRUE(key.ok()) << key.error();
    const std::string signature = to_base64(read("setup.exe.minisig"));
    const std::string content = read("setup.exe");
    EXPECT_TRUE(verify_minisign(bytes_of(content), signature, key.value()).ok());
    // Appending a single space must fail, which shows the tool's signature covers the exact bytes.
    EXPECT_FALSE(verify_minisign(bytes_of(content + " "), signature, key.value()).ok());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace brisel::update
