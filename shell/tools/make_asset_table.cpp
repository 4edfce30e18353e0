// Turns the built front-end folder into the asset table compiled into the program: one brotli stream per
// file (22-bit window) concatenated into a blob, and a C++ source with the entry table, the script hashes
// (SHA-256 of every .js/.mjs, in entry-path order) and the hashes of each page's inline scripts and styles.
//
//   make_asset_table <built folder> <output .cpp> <output blob> [quality]

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWindowBits = 22;
constexpr int kDefaultQuality = 11;
constexpr unsigned kMaxThreads = 4;

using Bytes = std::vector<std::uint8_t>;

struct SourceFile {
    std::string entry_path;
    fs::path file;
    Bytes stored;
};

struct PageHash {
    bool style{false};
    std::string text;
};

Bytes read_file(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    if (!in) {
        throw std::runtime_error{"cannot read " + file.string()};
    }
    return Bytes{std::istreambuf_iterator<char>{in}, {}};
}

void write_file(const fs::path& file, std::string_view content) {
    std::ofstream out{file, std::ios::binary | std::ios::trunc};
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error{"cannot write " + file.string()};
    }
}

Bytes compress(const Bytes& input, int quality) {
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    Bytes output(size == 0 ? input.size() + 1024 : size);
    size = output.size();
    if (!BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, input.size(), input.data(), &size,
                               output.data())) {
        throw std::runtime_error{"brotli compression failed"};
    }
    output.resize(size);
    return output;
}

std::string hash_source(std::string_view content) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string{base64} + "'";
}

std::string lower(std::string_view text) {
    std::string result{text};
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

/// Hashes of the inline <script> (without src) and <style> elements of a page.
std::vector<PageHash> inline_hashes(std::string_view html) {
    std::vector<PageHash> hashes;
    const std::string folded = lower(html);
    for (const auto& [tag, style] :
         {std::pair{std::string_view{"script"}, false}, std::pair{std::string_view{"style"}, true}}) {
        const std::string open = "<" + std::string{tag};
        const std::string close = "</" + std::string{tag};
        for (std::size_t at = folded.find(open); at != std::string::npos; at = folded.find(open, at + 1)) {
            const char after = at + open.size() < folded.size() ? folded[at + open.size()] : '>';
            if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/') {
                continue; // another element whose name starts the same way
            }
            const std::size_t tag_end = folded.find('>', at);
            const std::size_t end = folded.find(close, tag_end);
            if (tag_end == std::string::npos || end == std::string::npos) {
                break;
            }
            const std::string_view attributes{folded.data() + at, tag_end - at};
            if (!style && attributes.find(" src=") != std::string_view::npos) {
                continue;
            }
            hashes.push_back({style, hash_source(html.substr(tag_end + 1, end - tag_end - 1))});
        }
    }
    return hashes;
}

std::string cpp_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string hash_array(std::string_view name, const std::vector<PageHash>& hashes) {
    std::ostringstream out;
    out << "constexpr std::array<HashSource, " << hashes.size() << "> " << name << "{{\n";
    for (const PageHash& hash : hashes) {
        out << "    {" << (hash.style ? "HashKind::Style" : "HashKind::Script") << ", " << cpp_string(hash.text)
            << "},\n";
    }
    out << "}};\n";
    return out.str();
}

void compress_all(std::vector<SourceFile>& files, int quality) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const unsigned count = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back([&] {
            for (std::size_t index = next++; index < files.size(); index = next++) {
                try {
                    files[index].stored = compress(read_file(files[index].file), quality);
                } catch (...) {
                    std::lock_guard lock{failure_mutex};
                    failure = std::current_exception();
                }
            }
        });
    }
    workers.clear();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: make_asset_table <built folder> <output .cpp> <output blob> [quality]\n";
        return 2;
    }
    try {
        if (sodium_init() < 0) {
            throw std::runtime_error{"libsodium failed to start"};
        }
        const fs::path root = fs::path{argv[1]};
        const int quality = argc == 5 ? std::stoi(argv[4]) : kDefaultQuality;
        if (!fs::is_regular_file(root / "index.html")) {
            throw std::runtime_error{root.string() + " holds no index.html: build the front-end first (npm run build)"};
        }

        std::vector<SourceFile> files;
        for (const auto& item : fs::recursive_directory_iterator{root}) {
            if (item.is_regular_file()) {
                files.push_back({"/" + item.path().lexically_relative(root).generic_string(), item.path(), {}});
            }
        }
        std::ranges::sort(files, {}, &SourceFile::entry_path);
        compress_all(files, quality);

        std::string blob;
        std::ostringstream entries;
        std::vector<PageHash> script_hashes;
        std::ostringstream pages;
        std::ostringstream page_list;
        std::size_t page_index = 0;
        for (const SourceFile& source : files) {
            entries << "    {" << cpp_string(source.entry_path) << ", " << blob.size() << ", " << source.stored.size()
                    << "},\n";
            blob.append(source.stored.begin(), source.stored.end());
            const std::string& path = source.entry_path;
            if (path.ends_with(".js") || path.ends_with(".mjs")) {
                const Bytes content = read_file(source.file);
                script_hashes.push_back(
                    {false, hash_source({reinterpret_cast<const char*>(content.data()), content.size()})});
            } else if (path.ends_with(".html")) {
                const Bytes content = read_file(source.file);
                const std::string name = "kPageHashes" + std::to_string(page_index++);
                pages << hash_array(name,
                                    inline_hashes({reinterpret_cast<const char*>(content.data()), content.size()}));
                page_list << "    {" << cpp_string(path) << ", " << name << "},\n";
            }
        }

        const fs::path blob_path = fs::absolute(argv[3]);
        write_file(blob_path, blob);

        std::ostringstream cpp;
        cpp << "// Generated by make_asset_table from the built front-end. Do not edit.\n"
            << "#include <array>\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n"
            << "#include \"context/asset_table.hpp\"\n\n"
            << "__asm__(\".pushsection .rodata.brisel_assets,\\\"a\\\",@progbits\\n\"\n"
            << "        \".balign 16\\n.globl brisel_asset_blob\\n.hidden brisel_asset_blob\\n\"\n"
            << "        \"brisel_asset_blob:\\n.incbin \\\"" << blob_path.string()
            << "\\\"\\n.byte 0\\n.popsection\\n\");\n\n"
            << "extern \"C\" const std::uint8_t brisel_asset_blob[];\n\n"
            << "namespace brisel::context {\n\nnamespace {\n\n"
            << "struct StoredEntry {\n    std::string_view path;\n    std::size_t offset;\n    std::size_t "
               "size;\n};\n\n"
            << "constexpr StoredEntry kEntries[] = {\n"
            << entries.str() << "};\n\n"
            << hash_array("kScriptHashes", script_hashes) << "\n"
            << pages.str() << "\n"
            << "} // namespace\n\n"
            << "AssetTable compiled_asset_table() {\n"
            << "    std::vector<AssetEntry> entries;\n    entries.reserve(std::size(kEntries));\n"
            << "    for (const StoredEntry& entry : kEntries) {\n"
            << "        entries.push_back({entry.path, {brisel_asset_blob + entry.offset, entry.size}});\n    }\n"
            << "    return AssetTable{std::move(entries), {kScriptHashes.begin(), kScriptHashes.end()}, {\n"
            << page_list.str() << "    }};\n}\n\n} // namespace brisel::context\n";
        write_file(argv[2], cpp.str());
        std::cout << "asset table: " << files.size() << " files, " << blob.size() << " stored bytes\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "make_asset_table: " << error.what() << "\n";
        return 1;
    }
}
