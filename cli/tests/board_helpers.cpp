/*
 * Starts a virtual board for a test and inspects it afterwards through its state line and the
 * bytes it has received. A start that fails is recorded as a test failure and returns null, so
 * callers check the pointer before using it. The other helpers report trouble in their result
 * instead.
 */
#include "board_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace pondus::cli::test {
namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

}  // namespace

std::unique_ptr<board::PtyBoard> startBoard(const board::BoardOptions &options) {
    auto started = std::make_unique<board::PtyBoard>(options);
    std::string error;
    if (!started->start(&error)) {
        ADD_FAILURE() << "the virtual board did not start: " << error;
        return nullptr;
    }
    return started;
}

std::unique_ptr<board::PtyBoard> startBoard(board::Family family) {
    board::BoardOptions options;
    options.family = family;
    return startBoard(options);
}

std::string boardState(board::PtyBoard &board, const std::string &key) {
    // Appended, not " " + text: GCC 12 at -O3 warns of an overlapping copy there (-Wrestrict).
    const std::string state = std::string(" ").append(board.command("state")).append(" ");
    // The blanks added at both ends let the first and last keys match like the rest, and keep
    // "sum" from matching inside "checksum=". In " checksum=- " the key is found at 0 and the
    // value begins at 0 + 8 + 2 = 10.
    const size_t at = state.find(" " + key + "=");
    if (at == std::string::npos) return "(no " + key + " in: " + state + ")";
    const size_t begin = at + key.size() + 2;
    return state.substr(begin, state.find(' ', begin) - begin);
}

bool leftStreaming(const board::PtyBoard &board) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    for (;;) {
        const std::vector<uint8_t> bytes = board.received();
        const size_t n = bytes.size();
        if (n >= 2 && bytes[n - 2] == kXoff && bytes[n - 1] == kXon) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Asking for n + 1 bytes waits for something new instead of looking at the same bytes
        // again. The time left shrinks with each round, so the whole wait stays within kGenerous.
        if (left.count() <= 0 || !board.waitForReceived(n + 1, left)) return false;
    }
}

std::string lastBytes(const std::vector<uint8_t> &bytes) {
    std::string text;
    // Starts 24 bytes before the end; the test keeps the unsigned subtraction from wrapping on a
    // shorter list.
    for (size_t i = bytes.size() > 24 ? bytes.size() - 24 : 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pondus::cli::test
