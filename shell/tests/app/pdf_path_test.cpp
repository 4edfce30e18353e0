// Which paths and arguments count as a PDF.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/intake.hpp"

namespace brisel::app {
namespace {

// One path and whether is_pdf_path must accept it. The label names the instance through PrintTo
// and the name generator.
struct PathCase {
    const char* label;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.label; }
    std::string path;
    bool is_pdf;
};

class IsPdfPath : public ::testing::TestWithParam<PathCase> {};

// The path is streamed on failure so a failing byte-level case shows its input.
TEST_P(IsPdfPath, MatchesByExtension) { EXPECT_EQ(is_pdf_path(GetParam().path), GetParam().is_pdf) << GetParam().path; }

// The cases pin the rule. The last named component must end in .pdf, in any ASCII case, and a
// trailing separator or . step is looked past. A name that is only .pdf, a trailing .. step, and
// lookalike or invalid bytes in the extension are refused. Invalid bytes in the stem do not
// matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsPdfPath,
    ::testing::Values(
        PathCase{"lower", "a.pdf", true}, PathCase{"upper", "b.PDF", true}, PathCase{"mixed", "a.Pdf", true},
        PathCase{"absolute", "/home/u/docs/r.pdf", true}, PathCase{"double_extension", "x.tar.pdf", true},
        PathCase{"two_leading_dots", "..pdf", true}, PathCase{"trailing_separator", "dir/x.pdf/", true},
        PathCase{"trailing_dot_component", "dir/x.pdf/.", true}, PathCase{"hidden_no_extension", ".pdf", false},
        PathCase{"hidden_in_folder", "/tmp/.pdf", false}, PathCase{"longer", "a.pdfx", false},
        PathCase{"shorter", "a.pd", false}, PathCase{"empty_extension", "a.", false}, PathCase{"no_dot", "pdf", false},
        PathCase{"empty", "", false}, PathCase{"root", "/", false}, PathCase{"dot", ".", false},
        PathCase{"parent_last", "x.pdf/..", false}, PathCase{"extension_on_folder_only", "x.pdf/notes", false},
        // "p" and two non-ASCII letters: "pdf" only by look.
        PathCase{"non_ascii_lookalike", "a.p\xc3\xb0\xc6\x92", false},
        PathCase{"fullwidth_letters", "a.\xef\xbd\x90\xef\xbd\x84\xef\xbd\x86", false},
        PathCase{"invalid_utf8_extension", "a.\xff\xfe\xfd", false}, PathCase{"invalid_utf8_stem", "\xff.pdf", true}),
    [](const auto& info) { return std::string{info.param.label}; });

// argv exactly as the process would get it, and the PDF arguments expected from it, in order with
// duplicates kept.
struct ScanCase {
    const char* label;
    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }
    std::vector<std::string> argv; // program path first
    std::vector<std::string> found;
};

class ArgumentScan : public ::testing::TestWithParam<ScanCase> {};

// Both scanners must agree. find_forwarded_pdf_arguments gets the whole argv and skips the program
// path itself, while find_pdf_os_arguments gets argv minus its first element.
TEST_P(ArgumentScan, TakesEveryPdfAfterTheProgramPathInOrder) {
    const auto& argv = GetParam().argv;
    EXPECT_EQ(find_forwarded_pdf_arguments(argv), GetParam().found);
    const std::span<const std::string> after_program =
        argv.empty() ? std::span<const std::string>{} : std::span{argv}.subspan(1);
    EXPECT_EQ(find_pdf_os_arguments(after_program), GetParam().found);
}

// In program_path_never_tested, /opt/x.pdf ends in .pdf but is the program path, so it is never
// reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentScan,
    ::testing::Values(ScanCase{"mixed", {"prog", "notes.txt", "b.PDF", "c.pdf"}, {"b.PDF", "c.pdf"}},
                      ScanCase{"program_path_never_tested", {"/opt/x.pdf", "y.txt"}, {}},
                      ScanCase{"program_path_skipped", {"/opt/x.pdf", "y.pdf"}, {"y.pdf"}},
                      ScanCase{"none", {"prog", "--flag", "a.pdfx", ".pdf"}, {}},
                      ScanCase{"only_program", {"prog"}, {}}, ScanCase{"empty", {}, {}},
                      ScanCase{"flags_around", {"prog", "-v", "/x/a.Pdf", "b.pdf", "-q"}, {"/x/a.Pdf", "b.pdf"}},
                      ScanCase{"same_file_twice", {"prog", "a.pdf", "a.pdf"}, {"a.pdf", "a.pdf"}}),
    [](const auto& info) { return std::string{info.param.label}; });

} // namespace
} // namespace brisel::app
