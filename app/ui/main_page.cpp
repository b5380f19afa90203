/*
 * Lays out the command buttons, the tare entry and the key pad, and passes commands on to
 * MainPageCommands. Two strings, tareEntry_ and adVersionText_, stand beside the widgets: the key
 * pad edits the stored entry and showTexts() copies both strings out, while readTexts() copies the
 * widgets back. Typed text therefore counts only once readTexts() has run, which digitTare() does
 * before it sends the value.
 */
#include "main_page.h"

#include <QGroupBox>
#include <QPushButton>
#include <QValidator>
#include <functional>

#include "page_controls.h"
#include "resource_fonts.h"

namespace demojol {

namespace {

// Typing stops at the entry's limit. Text the key pad puts into the field is not cut, so
// that DigitTare can refuse an entry that is too long instead of taring a shortened one.
class LengthLimit : public QValidator {
  public:
    LengthLimit(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}
    State validate(QString &input, int &) const override {
        // Invalid makes the line edit refuse the keystroke, so an entry of exactly limit_
        // characters is the longest that can be typed.
        return input.size() <= limit_ ? Acceptable : Invalid;
    }

  private:
    int limit_;
};

}  // namespace

MainPage::MainPage(MainPageCommands &commands, QWidget *parent)
    : QWidget(parent), commands_(commands) {
    setObjectName(QStringLiteral("mainPage"));
    setFont(resourceFont(ResourceFont::Page));
    // The dialog units are taken from the page's font, so setFont() has to come first; otherwise
    // the places below would be scaled for another font.
    const DialogUnits units(font());

    const auto button = [this](const QString &name, const QString &caption, QRect place,
                               std::function<void()> action) {
        return addPushButton(this, name, caption, place, std::move(action));
    };

    // The key pad's frame first, so that the controls inside lie above it.
    auto *keyPadFrame = new QGroupBox(this);
    // The entry and the keys are siblings of the frame, not its children, so their places count
    // from the page's origin too.
    keyPadFrame->setGeometry(units.rect(168, 0, 90, 104));

    button(QStringLiteral("xonButton"), QStringLiteral("Xon(0x11)"), units.rect(7, 0, 50, 24),
           [this] { commands_.xon(); });
    button(QStringLiteral("xoffButton"), QStringLiteral("Xoff(0x13)"), units.rect(7, 26, 50, 24),
           [this] { commands_.xoff(); });
    button(QStringLiteral("reZeroButton"), QStringLiteral("ReZero"), units.rect(79, 0, 50, 24),
           [this] { commands_.reZero(); });
    button(QStringLiteral("oneTouchTareButton"), QStringLiteral("OneTouchTare"),
           units.rect(79, 25, 50, 24), [this] { commands_.oneTouchTare(); });
    button(QStringLiteral("digitTareButton"), QStringLiteral("DigitTare"),
           units.rect(129, 25, 39, 24), [this] { digitTare(); });
    // The captions count from 1, the argument from 0: SwitchScale1 sends 0.
    button(QStringLiteral("switchScale1Button"), QStringLiteral("SwitchScale1"),
           units.rect(7, 52, 50, 24), [this] { commands_.switchScale(0); });
    button(QStringLiteral("switchScale2Button"), QStringLiteral("SwitchScale2"),
           units.rect(79, 52, 50, 24), [this] { commands_.switchScale(1); });
    button(QStringLiteral("getAdVersionButton"), QStringLiteral("GetADVersion"),
           units.rect(7, 90, 59, 16), [this] { commands_.getAdVersion(); });

    adVersion_ = new QLabel(this);
    adVersion_->setObjectName(QStringLiteral("adVersionLabel"));
    adVersion_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    adVersion_->setWordWrap(true);
    // A version text is wider than the resource's one line: it may wrap onto a second one.
    QRect versionPlace = units.rect(69, 94, 95, 11);
    // Two lines of the font plus 2 pixels: a font 13 pixels high gives 28. The top alignment keeps
    // a one-line text on the first line.
    versionPlace.setHeight(2 * fontMetrics().height() + 2);
    adVersion_->setGeometry(versionPlace);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("tareEntry"));
    entry_->setGeometry(units.rect(175, 7, 77, 14));
    // The entry is the validator's parent and so deletes it; setValidator() does not take
    // ownership. With a validator set, returnPressed comes only for text it accepts, so a longer
    // entry from the pad reaches digitTare() through the button.
    entry_->setValidator(new LengthLimit(kTareEntryLimit, entry_));
    // Enter in the entry is the press of DigitTare the value was typed for.
    connect(entry_, &QLineEdit::returnPressed, this, [this] { digitTare(); });

    const QString keys = QStringLiteral("789456123");
    for (int i = 0; i < keys.size(); ++i) {
        const QChar key = keys[i];
        // Column i % 3 and row i / 3, in steps of 26 and 20 units: i = 5 is key 6 at x = 227, y =
        // 43. The row with 0 follows at y = 83.
        button(QStringLiteral("key") + key, key,
               units.rect(175 + 26 * (i % 3), 23 + 20 * (i / 3), 24, 19),
               [this, key] { pressKey(key); });
    }
    button(QStringLiteral("key0"), QStringLiteral("0"), units.rect(175, 83, 24, 19),
           [this] { pressKey(u'0'); });
    button(QStringLiteral("keyClear"), QStringLiteral("C"), units.rect(201, 83, 24, 19),
           [this] { clearEntry(); });
    button(QStringLiteral("keyBack"), QStringLiteral("<--"), units.rect(227, 83, 24, 19),
           [this] { deleteLast(); });

    // The Orvel commands are part of the page but nothing makes their buttons visible.
    button(QStringLiteral("orvelStartButton"), QStringLiteral("OrvelStartA"),
           units.rect(38, 79, 50, 10), [this] { commands_.orvelStart(); })
        ->hide();
    // An explicit hide() lasts when the page is shown; without it the button would appear along
    // with its parent.
    button(QStringLiteral("orvelSwitchButton"), QStringLiteral("OrvelSwitchL"),
           units.rect(60, 78, 50, 10), [this] { commands_.orvelSwitch(); })
        ->hide();
    button(QStringLiteral("orvelRegModeButton"), QStringLiteral("OrvelRegMod"),
           units.rect(62, 80, 50, 10), [this] { commands_.orvelRegMode(); })
        ->hide();
    button(QStringLiteral("orvelStopButton"), QStringLiteral("OrvelStopB"),
           units.rect(19, 79, 50, 10), [this] { commands_.orvelStop(); })
        ->hide();
    button(QStringLiteral("orvelPackModeButton"), QStringLiteral("OrvelPackMod"),
           units.rect(113, 80, 50, 10), [this] { commands_.orvelPackMode(); })
        ->hide();
    button(QStringLiteral("orvelReadStatusButton"), QStringLiteral("OrvelRdStatus"),
           units.rect(97, 79, 50, 10), [this] { commands_.orvelReadStatus(); })
        ->hide();

    addUnusedOkAndCancel(this);
    showTexts();
}

void MainPage::showTexts() {
    entry_->setText(tareEntry_);
    adVersion_->setText(adVersionText_);
}

void MainPage::readTexts() {
    tareEntry_ = entry_->text();
    adVersionText_ = adVersion_->text();
}

void MainPage::setAdVersionText(const QString &text) {
    adVersionText_ = text;
    showTexts();
}

// The length is not checked here: the stored text may grow past kTareEntryLimit, and setText()
// shows it whole because it does not consult the validator.
void MainPage::pressKey(QChar digit) {
    tareEntry_ += digit;
    showTexts();
}

void MainPage::clearEntry() {
    tareEntry_.clear();
    showTexts();
}

void MainPage::deleteLast() {
    if (!tareEntry_.isEmpty()) tareEntry_.chop(1);
    showTexts();
}

// The button and Enter both come here. Without readTexts() first, a typed value would be missing
// from tareEntry_. The text is passed on unconverted.
void MainPage::digitTare() {
    readTexts();
    commands_.digitTare(tareEntry_);
}

}  // namespace demojol
