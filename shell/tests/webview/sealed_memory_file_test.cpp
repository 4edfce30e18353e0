/*
 * Checks that sealed_memory_file turns a byte buffer into a sealed memory file descriptor. It also
 * checks that read_sealed_memory_file reads such a file back only when it is sealed and exactly
 * the size of the destination buffer. Writes, resizes, writable maps and further seals are all
 * expected to fail on a sealed file.
 */
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "webview/gtk/sealed_memory_file.hpp"

namespace brisel::webview::gtk {
namespace {

// Byte i is (7i + i/4093) mod 256, so byte 1 is 7 and byte 37 is 3 (259 mod 256).
std::vector<std::uint8_t> numbered_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 4093) & 0xff);
    }
    return bytes;
}

TEST(SealedMemoryFile, ReadsBackEveryByteWhateverTheSize) {
    // Empty, shorter than a page, and sizes that are a multiple of no page or piece size.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{3 * 4096 + 17},
                                   std::size_t{9 * 1024 * 1024 + 5}}) {
        SCOPED_TRACE(size);
        const auto bytes = numbered_bytes(size);
        auto file = sealed_memory_file(bytes);
        ASSERT_TRUE(file.ok()) << file.error();
        // The destination starts as 0xAA rather than zero, so a byte the read skipped shows as a
        // mismatch unless the source byte is 0xAA too.
        std::vector<std::uint8_t> read(size, 0xAA);
        const Status status = read_sealed_memory_file(file.value().get(), read);
        ASSERT_TRUE(status.ok()) << status.error();
        EXPECT_EQ(read, bytes);
    }
}

TEST(SealedMemoryFile, CanNeitherChangeNorChangeSize) {
    const auto bytes = numbered_bytes(10'000);
    auto file = sealed_memory_file(bytes);
    ASSERT_TRUE(file.ok()) << file.error();
    const int fd = file.value().get();
    const std::uint8_t byte = 0;
    // Each change must fail: a write at offset 0, shrinking to 100 bytes, growing to 20,000, and a
    // shared writable mapping.
    EXPECT_EQ(pwrite(fd, &byte, 1, 0), -1);
    EXPECT_EQ(ftruncate(fd, 100), -1);
    EXPECT_EQ(ftruncate(fd, 20'000), -1);
    EXPECT_EQ(mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), -1) << "further seals are refused";
}

TEST(SealedMemoryFile, RefusesAFileThatIsNotSealedOrNotOfTheExpectedSize) {
    const auto bytes = numbered_bytes(5'000);
    auto sealed = sealed_memory_file(bytes);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    // Destinations one byte too short or too long must both be refused, even though the file
    // itself is sealed.
    std::vector<std::uint8_t> shorter(bytes.size() - 1);
    std::vector<std::uint8_t> longer(bytes.size() + 1);
    EXPECT_FALSE(read_sealed_memory_file(sealed.value().get(), shorter).ok());
    EXPECT_FALSE(read_sealed_memory_file(sealed.value().get(), longer).ok());

    // A memory file that allows sealing but holds no seals, with the same bytes written, must
    // still be refused, as must the invalid descriptor -1.
    const OwnedFd open_file{memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    ASSERT_GE(open_file.get(), 0);
    ASSERT_EQ(write(open_file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::vector<std::uint8_t> read(bytes.size());
    EXPECT_FALSE(read_sealed_memory_file(open_file.get(), read).ok());
    EXPECT_FALSE(read_sealed_memory_file(-1, read).ok());
}

} // namespace
} // namespace brisel::webview::gtk
