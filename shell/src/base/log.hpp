#pragma once
// A tiny logging facade: the shell's logic reports warnings under a target; the program decides where they
// go by installing a sink (none by default, so warnings reach no output). Tests install a capturing sink.

#include <functional>
#include <string_view>

namespace brisel::log {

enum class Level { Warning };

/// Receives each record. Called on the thread that logged.
using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

/// Installs `sink` (an empty function removes it) and returns the previous one.
Sink set_sink(Sink sink);

void warn(std::string_view target, std::string_view message);

} // namespace brisel::log
