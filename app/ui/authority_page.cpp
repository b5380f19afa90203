/*
 * Lays out a page with a session number display, a number entry and four buttons, and passes each
 * button press to commands_, which does the work. The entry's text is read at the moment of the
 * press and handed over as typed. commands_ reports back through one callback, which setBusy turns
 * into enabled or disabled buttons.
 */
#include "authority_page.h"

#include <functional>

#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

AuthorityPage::AuthorityPage(AuthorityCommands &commands, QWidget *parent)
    : QWidget(parent), commands_(commands) {
    setObjectName(QStringLiteral("authorityPage"));
    setFont(resourceFont(ResourceFont::Page));
    // Needs the page's font to be set already: the positions below are given in dialog units,
    // which are measured from it.
    const DialogUnits units(font());

    const auto label = [this, &units](const QString &text, QRect place) {
        auto *shown = new QLabel(text, this);
        shown->setGeometry(place);
        return shown;
    };
    label(QStringLiteral("Session Num:"), units.rect(7, 13, 47, 8));
    // The driver keeps the session number to itself: the display stays empty.
    session_ = label(QString(), units.rect(55, 7, 79, 18));
    session_->setObjectName(QStringLiteral("sessionNumber"));
    label(QStringLiteral("CheckSum:"), units.rect(7, 31, 37, 8));

    checksum_ = new QLineEdit(this);
    checksum_->setObjectName(QStringLiteral("checksumEntry"));
    checksum_->setGeometry(units.rect(55, 29, 82, 14));
    // Shown while typed, masked once the field is left, so the number does not stay on screen.
    checksum_->setEchoMode(QLineEdit::PasswordEchoOnEdit);

    // Keeps the button in buttons_ as well, so that setBusy reaches it; one added without this
    // helper would stay enabled during a command.
    const auto button = [this](const QString &name, const QString &caption, QRect place,
                               std::function<void()> action) {
        buttons_.push_back(addPushButton(this, name, caption, place, std::move(action)));
    };
    button(QStringLiteral("readSessionButton"), QStringLiteral("RdSessionNum(s)"),
           units.rect(7, 46, 65, 14), [this] { commands_.readSessionNumber(); });
    button(QStringLiteral("writeChecksumButton"), QStringLiteral("WdSessionNum(*)"),
           units.rect(72, 46, 65, 14), [this] { commands_.writeCheckSum(checksum_->text()); });
    button(QStringLiteral("orvelVerifyButton"), QStringLiteral("Orvel Verify"),
           units.rect(7, 61, 50, 14), [this] { commands_.orvelVerify(); });
    button(QStringLiteral("verifyChecksumButton"), QStringLiteral("CheckSumVerification(d)"),
           units.rect(56, 61, 81, 14), [this] { commands_.verifyCheckSum(checksum_->text()); });
    addUnusedOkAndCancel(this);

    commands_.setBusyChanged([this](bool busy) { setBusy(busy); });
}

// Only the buttons are blocked while busy; the entry stays editable.
void AuthorityPage::setBusy(bool busy) {
    for (QPushButton *button : buttons_) button->setEnabled(!busy);
}

}  // namespace demojol
