#pragma once

// The pointer values the rooms give the window (BatchWindow::setPointer); the window adds one of
// its own, the hand over its buttons.

namespace padwright {

inline constexpr int kPointerDefault = 0; // each control's own pointer
inline constexpr int kPointerBusy = 11;   // the hourglass; also the window's busy mark

} // namespace padwright
