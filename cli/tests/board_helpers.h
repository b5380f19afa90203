// The virtual board as the CLI tests use it: started on a pseudo-terminal, asked for its
// state, and watched for what pondus-cli left it doing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pondus_board/pty_board.h"

namespace pondus::cli::test {

inline constexpr auto kGenerous = std::chrono::seconds(30);

// A started board, or null after a test failure saying why.
std::unique_ptr<board::PtyBoard> startBoard(const board::BoardOptions &options);
std::unique_ptr<board::PtyBoard> startBoard(board::Family family);

// One value of the board's "state" line: "checksum" gives "0123456789ABCDEF" or "-".
std::string boardState(board::PtyBoard &board, const std::string &key);

// Whether the program ended with the board streaming: its last bytes were XOFF (from
// stopScale) and then XON. The board takes the bytes on its own thread, so the last ones may
// still be on the way when the program has ended; nothing comes after them.
bool leftStreaming(const board::PtyBoard &board);

// The end of what the host sent, in hexadecimal, for a failure message.
std::string lastBytes(const std::vector<uint8_t> &bytes);

std::string readFile(const std::string &path);

}  // namespace pondus::cli::test
