#pragma once
// The default window icon: a 32 x 32 RGBA picture kept as constant data.

#include <cstddef>
#include <cstdint>
#include <span>

namespace brisel::context {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;

/// The icon's pixels: rows from top to bottom, four bytes per pixel (red, green, blue, straight alpha).
/// A view of constant data, never a copy.
[[nodiscard]] std::span<const std::uint8_t> window_icon_pixels();

} // namespace brisel::context
