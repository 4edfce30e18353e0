#pragma once
// The message between the shell and its page extension that hands a held byte reply over whole. The
// extension sends the reply's id ("t"); the shell answers the size ("t") with one sealed memory file in
// the message's descriptor list, or the page's message ("s") when it cannot.

namespace brisel::webview::gtk {

inline constexpr const char* kWholeReplyMessage = "brisel:whole-reply";

} // namespace brisel::webview::gtk
