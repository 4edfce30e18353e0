/*
 * Helpers for the shell tests: a temporary folder made by mkdtemp and removed with its contents, a
 * log sink swapped in to record every target and message until the old sink is restored, and a
 * whole-file reader.
 */
#include "fake_app.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brisel::app::testing {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisel-app-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it must get the string's own writable
    // buffer, and m_path is set only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchFolder::write(const std::string& name, const std::string& content) const {
    const auto file = m_path / name;
    std::ofstream out{file, std::ios::binary};
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

LogCapture::LogCapture()
    : m_previous{log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
          m_records.push_back({std::string{target}, std::string{message}});
      })} {}

LogCapture::~LogCapture() { log::set_sink(std::move(m_previous)); }

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

} // namespace brisel::app::testing
