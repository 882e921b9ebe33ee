// X key events as the graphics context and the widgets take them, and the
// UTF-8 steps the text field edits by.
#pragma once

#include <cstddef>
#include <string>

// Xlib comes through the widgets' header, after our own headers.
#include "platform/x11/x11_widgets.h"

namespace platform::x11 {

// A key as the widgets and the graphics context take it.
qm::gfx::IKeyPress keyPressOf(XKeyEvent& event);
// The byte index of the character boundary before / after index.
size_t previousCharacter(const std::string& text, size_t index);
size_t nextCharacter(const std::string& text, size_t index);

} // namespace platform::x11
