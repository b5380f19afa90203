#include "spec_page_core.h"

#include <QFile>
#include <cstring>

#include "main_page_commands.h"

namespace demojol {

namespace {

using Icon = OperatorInterface::Icon;

}  // namespace

SpecPageCore::SpecPageCore(AppState &state, OperatorInterface &operatorInterface,
                           DisplayInterface &display)
    : state_(state), operator_(operatorInterface), display_(display) {}

void SpecPageCore::readSpec() {
    if (!familyAnswersReads(state_, operator_)) return;
    postRequest(state_, WM_APP_READSPEC);
}

bool SpecPageCore::readFirst() {
    // A block that did not come from this family's board or file (zeros before a read, what
    // a refused read left) would overwrite the board's configuration with nonsense.
    if (state_.specBlockFamily == state_.adType) return true;
    operator_.tell(QStringLiteral("Please do ReadSPEC first!"), Icon::None);
    return false;
}

bool SpecPageCore::store(const QString &bits) {
    const QString value = specFieldValue(mode(), bits);
    if (value.isEmpty()) return false;
    // A byte belongs to one item: at an odd position left by digit mode it goes to the item
    // that holds the position, and never past the end of the block.
    const int at = mode() == SpecMode::Byte ? state_.specCursor & ~1 : state_.specCursor;
    for (int i = 0; i < value.size(); ++i)
        state_.specEdited.bytes[at + i] = char(value[i].unicode());
    return true;
}

void SpecPageCore::save(const QString &bits) {
    if (!readFirst()) return;
    if (!store(bits)) {
        operator_.tell(QStringLiteral("Spec Setting error,please check!"), Icon::None);
        return;
    }
    postRequest(state_, WM_APP_SAVESPEC);
}

void SpecPageCore::previous(const QString &bits) {
    move(false, bits);
}

void SpecPageCore::next(const QString &bits) {
    move(true, bits);
}

void SpecPageCore::move(bool forward, const QString &bits) {
    if (!readFirst()) return;
    const SpecMode mode = this->mode();
    // A position left by digit mode is no byte of its own: a read puts the page right.
    if (mode == SpecMode::Byte && state_.specCursor % 2 != 0) {
        operator_.tell(forward ? QStringLiteral("Please readSPEC first !")
                               : QStringLiteral("Please ReadSPEC first!"),
                       Icon::None);
        return;
    }
    // A field that does not give a whole unit stores zero, without a word.
    if (!store(bits)) store(QString(mode == SpecMode::Digit ? 4 : 8, u'0'));
    state_.specCursor = forward ? nextSpecPosition(mode, state_.specCursor)
                                : previousSpecPosition(mode, state_.specCursor);
    display_.showSpecItem(specPositionLabel(mode, state_.specCursor),
                          specBitsText(mode, state_.specEdited, state_.specCursor), true);
}

void SpecPageCore::restoreDefault() {
    postRequest(state_, WM_APP_DEFAULTSPEC);
}

void SpecPageCore::writeToFile() {
    const QString path = operator_.chooseFileToWrite();
    // A cancelled dialog is the operator's choice, not a failure.
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        operator_.tell(QStringLiteral("Open failed"), Icon::Error);
        return;
    }
    const bool written =
        file.write(state_.specEdited.bytes, kSpecFileSize) == kSpecFileSize && file.flush();
    file.close();
    if (written) {
        operator_.tell(QStringLiteral("Write SPEC to File OK!"), Icon::Information);
    } else {
        operator_.tell(QStringLiteral("Write to file failed!"), Icon::Error);
    }
}

void SpecPageCore::readFromFile() {
    const QString path = operator_.chooseFileToRead();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        operator_.tell(QStringLiteral("Open failed"), Icon::Error);
        return;
    }
    const QByteArray bytes = file.read(kSpecFileSize);
    file.close();
    if (bytes.isEmpty()) {
        operator_.tell(QStringLiteral("Read from file failed!"), Icon::Error);
        return;
    }
    operator_.tell(QStringLiteral("Read from to File OK!"), Icon::Information);
    // A shorter file replaces the beginning of the block; the rest keeps what it held.
    std::memcpy(state_.specEdited.bytes, bytes.constData(), size_t(bytes.size()));
    // A whole file is a block for the chosen family; a shorter one only completes a block.
    if (bytes.size() == kSpecFileSize) state_.specBlockFamily = int(state_.adType);
    showBlock(specDumpText(state_.specEdited));
}

void SpecPageCore::showBlock(const QString &text) {
    specText_ = text;
    refresh();
}

void SpecPageCore::refresh() {
    state_.specCursor = 0;
    const SpecMode mode = this->mode();
    // After a refresh byte mode's label has no colon.
    const QString label =
        mode == SpecMode::Byte ? QStringLiteral("BYTE 0") : specPositionLabel(mode, 0);
    display_.showSpecItem(label, specBitsText(mode, state_.specEdited, 0), false);
    display_.showSpecText(specText_);
}

}  // namespace demojol
