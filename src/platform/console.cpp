/*
 * Sets the terminal window's title and offers text to the host's clipboard by writing xterm-style
 * OSC escape sequences to standard output, with the clipboard text base64-encoded. Both go through
 * send, which writes nothing when standard output is no terminal.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdint>
#include <string>

namespace platform {

namespace {

// A control sequence is best effort: a terminal that drops it loses nothing.
void send(const std::string& seq) {
  if (!::isatty(STDOUT_FILENO)) return;
  (void)!::write(STDOUT_FILENO, seq.data(), seq.size());
}

std::string base64(std::string_view u) {
  static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string enc;
  // Three input bytes make four symbols; a one-byte tail gives two symbols and "==", a two-byte
  // tail gives three symbols and "=".
  for (size_t i = 0; i < u.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(u[i])) << 16;
    if (i + 1 < u.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(u[i + 1])) << 8;
    if (i + 2 < u.size()) n |= static_cast<uint8_t>(u[i + 2]);
    enc += b64[(n >> 18) & 63];
    enc += b64[(n >> 12) & 63];
    enc += i + 1 < u.size() ? b64[(n >> 6) & 63] : '=';
    enc += i + 2 < u.size() ? b64[n & 63] : '=';
  }
  return enc;
}

}  // namespace

void setConsoleTitle(std::string_view utf8) {
  send("\033]0;" + std::string(utf8) + "\007");
}

void copyToHostClipboard(std::string_view utf8) {
  send("\033]52;c;" + base64(utf8) + "\007");
}

}  // namespace platform
