// The operator's text commands ("load 1.250", "span on", "xoff", ...) over a board model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/board_model.h"

namespace pondus::board {

struct ConsoleResult {
    // Commands that act on the line rather than on the board; the caller carries them out and
    // writes their answer.
    enum class LineAction { None, Drop, Restore, ShowExclusive, ClearExclusive, Quit };

    std::string text;             // the answer, one line ("help": several)
    std::vector<uint8_t> output;  // bytes to put on the line now
    LineAction action = LineAction::None;
    bool ok = true;  // false when the command was not understood
};

ConsoleResult runOperatorCommand(BoardModel &model, std::string_view line, int64_t nowMs);

std::string operatorHelp();

}  // namespace pondus::board
