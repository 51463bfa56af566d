// The console window the program runs in: its title and the host's
// clipboard, through the terminal's own control sequences.
#pragma once

#include <string_view>

namespace platform {

// Sets the window's title (UTF-8); nothing when the output is no terminal.
void setConsoleTitle(std::string_view utf8);
// Offers the text (UTF-8) to the host's clipboard, so that other programs
// can paste it; nothing when the output is no terminal.
void copyToHostClipboard(std::string_view utf8);

}  // namespace platform
