/*
 * Checks the permission authority built from the compiled permission table. The table must grant
 * each command once, to the window labelled "main" with a local page, and the counts per service
 * are fixed. The authority must let through exactly the granted commands and the program's own
 * commands, and refuse everything to other window labels and to remote pages. Window labels are
 * matched with glob patterns, whose matching and refused syntax are checked last.
 */
#include <map>

#include <gtest/gtest.h>

#include "webview/permissions.hpp"

namespace brisel::webview {
namespace {

// Built once and shared by every test here; the tests only read it.
const PermissionAuthority& authority() {
    static const PermissionAuthority instance{compiled_permission_table()};
    return instance;
}

// True when refusal finds no reason to refuse; the defaults are the main window with a local page.
bool passes(std::string_view command, std::string_view label = "main", PageOrigin origin = PageOrigin::Local) {
    return !authority().refusal(command, label, origin).has_value();
}

TEST(PermissionTable, GrantsTheCommandsTheProgramAnswersToTheMainWindowOnce) {
    const PermissionTable& table = authority().table();
    // No deny entries at all: every refusal comes from a missing grant.
    EXPECT_TRUE(table.denied.empty());
    std::map<std::string, std::size_t> per_service;
    for (const auto& [command, entries] : table.granted) {
        // Exactly one grant entry per command, so no second grant can widen what a command is
        // allowed.
        ASSERT_EQ(entries.size(), 1u) << command;
        const GrantEntry& entry = entries.front();
        EXPECT_EQ(entry.origin, PageOrigin::Local) << command;
        ASSERT_EQ(entry.window_patterns.size(), 1u) << command;
        EXPECT_EQ(entry.window_patterns.front().text(), "main") << command;
        ASSERT_TRUE(command.starts_with("plugin:")) << command;
        // Takes the service name between "plugin:" (7 characters) and '|'; for "plugin:fs|open"
        // this is substr(7, 9 - 7), which is "fs".
        ++per_service[command.substr(7, command.find('|') - 7)];
    }
    // A command added to or dropped from the table changes these counts and fails the test.
    EXPECT_EQ(per_service, (std::map<std::string, std::size_t>{{"dialog", 1},
                                                               {"drafts", 4},
                                                               {"event", 4},
                                                               {"fs", 3},
                                                               {"process", 1},
                                                               {"resources", 1},
                                                               {"updater", 4},
                                                               {"window", 3}}));
}

TEST(PermissionAuthority, LetsTheMainWindowCallOnlyWhatWasGranted) {
    const struct {
        const char* command;
        bool allowed;
    } cases[] = {
        // What the page uses.
        {"plugin:event|listen", true},
        {"plugin:window|destroy", true},
        {"plugin:window|close", true},
        {"plugin:window|title", true},
        {"plugin:dialog|save", true},
        {"plugin:fs|write_file", true},
        {"plugin:fs|open", true},
        {"plugin:fs|write", true},
        {"plugin:updater|check", true},
        {"plugin:updater|download_and_install", true},
        {"plugin:resources|close", true},
        {"plugin:process|restart", true},
        {"plugin:drafts|write", true},
        // Reading, creating folders, text files and every other file command.
        {"plugin:fs|read_file", false},
        {"plugin:fs|read_text_file", false},
        {"plugin:fs|mkdir", false},
        {"plugin:fs|write_text_file", false},
        {"plugin:fs|remove", false},
        {"plugin:fs|read_dir", false},
        // Native boxes and the open dialog.
        {"plugin:dialog|open", false},
        {"plugin:dialog|message", false},
        {"plugin:dialog|ask", false},
        {"plugin:dialog|confirm", false},
        // Ending the process, changing the window, logging.
        {"plugin:process|exit", false},
        {"plugin:window|set_title", false},
        {"plugin:window|minimize", false},
        {"plugin:window|set_size", false},
        {"plugin:webview|create_webview", false},
        {"plugin:log|log", false},
        // Granted once but answered by nothing in the program: no longer granted.
        {"plugin:window|theme", false},
        {"plugin:window|inner_size", false},
        {"plugin:app|version", false},
        {"plugin:menu|popup", false},
        {"plugin:tray|new", false},
        {"plugin:path|resolve_directory", false},
        {"plugin:image|from_path", false},
        {"plugin:webview|internal_toggle_devtools", false},
        // Services with no grant at all, and near misses of granted names.
        {"plugin:shell|open", false},
        {"plugin:clipboard|write_text", false},
        {"plugin:fs|write_file ", false},
        {"plugin:FS|write_file", false},
        {"plugin:fs|", false},
        {"plugin:", false},
    };
    // Every command is asked for the main window with a local page, so only the grant decides.
    for (const auto& entry : cases) {
        EXPECT_EQ(passes(entry.command), entry.allowed) << entry.command;
    }
}

TEST(PermissionAuthority, RefusesServicesToOtherWindowsAndRemotePages) {
    // A plain other label, a case variant, a longer label, an empty label, and the right label
    // with a remote page.
    for (const auto& [label, origin] : {std::pair{"settings", PageOrigin::Local}, std::pair{"Main", PageOrigin::Local},
                                        std::pair{"main2", PageOrigin::Local}, std::pair{"", PageOrigin::Local},
                                        std::pair{"main", PageOrigin::Remote}}) {
        // Every granted command is tried, so no single grant may reach a window other than "main"
        // or a remote page.
        for (const auto& [command, _] : authority().table().granted) {
            EXPECT_FALSE(passes(command, label, origin)) << command << " from " << label;
        }
    }
    const auto why = authority().refusal("plugin:fs|write_file", "settings", PageOrigin::Local);
    ASSERT_TRUE(why);
    // The refusal text names the refused command.
    EXPECT_NE(why->find("plugin:fs|write_file"), std::string::npos);
}

TEST(PermissionAuthority, ProgramsOwnCommandsPassForOurPagesWithoutTheTable) {
    // These commands are not in the table yet pass for a local page, and are refused for a remote
    // page.
    for (const char* command : {"take_pending_pdf", "read_pending_pdf", "open_pdf_for_print"}) {
        EXPECT_FALSE(authority().table().granted.contains(command));
        EXPECT_TRUE(passes(command)) << command;
        EXPECT_FALSE(passes(command, "main", PageOrigin::Remote)) << command;
    }
}

TEST(GlobPattern, MatchesLabels) {
    const struct {
        const char* pattern;
        const char* label;
        bool matches;
    } cases[] = {
        {"main", "main", true},     {"main", "main2", false}, {"main", "mai", false},
        {"main", "Main", false},    {"main*", "main2", true}, {"*", "", true},
        {"m?in", "main", true},     {"m?in", "mn", false},    {"*-view", "a-view", true},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbY", false},
    };
    for (const auto& entry : cases) {
        const auto pattern = GlobPattern::parse(entry.pattern);
        ASSERT_TRUE(pattern) << entry.pattern;
        EXPECT_EQ(pattern->matches(entry.label), entry.matches) << entry.pattern << " ~ " << entry.label;
    }
    // Refused: an empty pattern, character classes, backslash escapes and brace alternatives.
    for (const char* bad : {"", "[ab]", "a\\b", "{x,y}"}) {
        EXPECT_FALSE(GlobPattern::parse(bad)) << bad;
    }
}

} // namespace
} // namespace brisel::webview
