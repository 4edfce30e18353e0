// Request ids of a fresh process: the counter starts at 0 and only intake tokens and print files take values.

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/intake.hpp"
#include "fake_app.hpp"

namespace brisel::app {
namespace {

TEST(FirstRequestOfARun, IdsStartAtZeroAndRefusalsTakeNone) {
    testing::ScratchFolder scratch;
    testing::FakeApp app{scratch.path()};

    EXPECT_FALSE(queue_pdf(app, scratch.path() / "missing.pdf", Announce::No).ok());
    EXPECT_FALSE(queue_pdf(app, scratch.write("a.txt", "%PDF"), Announce::No).ok());

    ASSERT_TRUE(queue_pdf(app, scratch.write("b.pdf", "%PDF"), Announce::No).ok());
    const auto notice = take_pending_pdf(app.m_state);
    ASSERT_TRUE(notice.ok());
    EXPECT_TRUE(notice.value()["token"].get<std::string>().ends_with("-0")) << notice.value().dump();

    EXPECT_FALSE(open_pdf_for_print(app, {}, "a.pdf").ok());
    const std::uint8_t byte = 37;
    ASSERT_TRUE(open_pdf_for_print(app, {&byte, 1}, "a.pdf").ok());
    ASSERT_EQ(app.m_opened.size(), 1u);
    EXPECT_TRUE(app.m_opened[0].filename().string().ends_with("-1-a.pdf")) << app.m_opened[0];
}

} // namespace
} // namespace brisel::app
