// The SPEC page without its widgets: reading, editing and saving the board's configuration
// block, and the SPEC file.
//
// The page edits the working copy specEdited one position at a time; reading and saving are
// requests to the main dialog, whose command worker talks to the board. Everything runs on
// the user-interface thread.
#pragma once

#include <QString>

#include "app_state.h"
#include "display_interface.h"
#include "operator_interface.h"
#include "spec_block.h"

namespace demojol {

class SpecPageCore {
  public:
    SpecPageCore(AppState &state, OperatorInterface &operatorInterface, DisplayInterface &display);

    // "SPEC Read": the block requested from the board.
    void readSpec();
    // "SPEC Save": the bits field stored at the position, then the block offered for saving.
    void save(const QString &bits);
    // "PREV" and "NEXT": the bits field stored at the position, then the position moved.
    void previous(const QString &bits);
    void next(const QString &bits);
    // "Factory Default".
    void restoreDefault();
    // "WriteToFile" and "ReadFromFile": the 40 bytes of the working copy, nothing else.
    void writeToFile();
    void readFromFile();

    // A new text (the dump of a block read, or why the read failed); the page starts again
    // at position 0.
    void showBlock(const QString &text);
    QString specText() const { return specText_; }

  private:
    SpecMode mode() const { return specModeOf(state_.adType); }
    // False, after telling the operator, unless the working copy is a block read from the
    // chosen family's board or loaded from a file for it.
    bool readFirst();
    // Stores the characters the bits field stands for at the position; false when the field
    // is too short.
    bool store(const QString &bits);
    void move(bool forward, const QString &bits);
    void refresh();

    AppState &state_;
    OperatorInterface &operator_;
    DisplayInterface &display_;
    QString specText_;
};

// The size of a SPEC file: the block and nothing else.
inline constexpr int kSpecFileSize = int(sizeof(ScaleSpec));

}  // namespace demojol
