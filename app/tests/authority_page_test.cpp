// The Authority page against the virtual board: the checksum number written and verified
// with a Telvo (session number, mixed digits) and a Quavin board (digits as typed), the
// page's refusals, and No to the confirmation.
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include "core/app_state.h"
#include "ui/resource_fonts.h"
#include "core/authority_commands.h"
#include "pondus.h"
#include "support/board_session.h"
#include "support/core_rig.h"
#include "support/dialog_start.h"
#include "support/scripted_qt_operator.h"
#include "ui/main_dialog.h"

using namespace demojol;
using demojol::test::BoardSession;
using demojol::test::ScriptedQtOperator;
using Family = pondus::board::Family;

namespace {

// Milliseconds, and an upper limit rather than a delay: the waits below return as soon as their
// condition holds, so the large value costs time only when a test fails.
constexpr int kWait = 20000;

// A whole dialog over its own virtual board. The order of the members counts: the dialog is built
// last, from the state and the operator, and so is destroyed before them, and the session exists
// before the dialog can have the driver open the port.
struct Rig {
    explicit Rig(Family family) : session(family) {
        dialog.show();
        dialog.adTypeButton(int(family))->click();
    }
    // Finds the button by its object name, so a renamed button fails here with the name that was
    // looked for. The enabled check comes first because click() does nothing on a disabled button,
    // and the test would then fail far from the cause.
    void press(const char *name) {
        auto *button = dialog.authorityPage()->findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QVERIFY2(button->isEnabled(), name);
        button->click();
    }
    void type(const QString &checksum) {
        dialog.authorityPage()->checksumField()->setText(checksum);
    }
    bool startScale() { return test::startAndSettle(dialog, kWait); }
    // The driver call has ended and the board's acknowledgement is in the message area.
    bool acknowledged(int count) {
        // count is a total since the rig was made, so callers add to a value noted earlier. The
        // end of the driver call and the acknowledgement are separate events, hence both
        // conditions; qWaitFor runs the event loop meanwhile, so that they can arrive.
        return QTest::qWaitFor(
            [&] { return !dialog.authorityCommands().busy() && state.writeAckCount >= count; },
            kWait);
    }
    QString storedChecksum() const {
        QFile file(session.directory() + QStringLiteral("/pondus.ini"));
        file.open(QIODevice::ReadOnly);
        for (const QByteArray &line : file.readAll().split('\n')) {
            // 12 is the length of "CheckSumNum=": the line CheckSumNum=89ABCDEF gives 89ABCDEF.
            // The first such line is the one taken.
            if (line.startsWith("CheckSumNum=")) return QString::fromLatin1(line.mid(12));
        }
        // Without such a line the result is a null string, which the test of the No answer
        // compares with QString().
        return {};
    }
    const test::OperatorScript &script() const { return operatorScript.script; }

    BoardSession session;
    AppState state;
    ScriptedQtOperator operatorScript;
    MainDialog dialog{state, &operatorScript};
};

}  // namespace

class AuthorityPageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { useProgramFonts(); }

    void writeAndVerify_data() {
        // The family travels as an int and is cast back in the test, so the enum needs no metatype
        // declaration in this file.
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("Telvo, 16 digits mixed with the session")
            << int(Family::Telvo) << "0123456789ABCDEF" << true;
        QTest::newRow("Quavin, 8 digits as typed") << int(Family::Quavin) << "89ABCDEF" << false;
    }
    void writeAndVerify() {
        QFETCH(int, family);
        QFETCH(QString, checksum);
        QFETCH(bool, mixed);
        Rig rig{Family(family)};
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        // The start can leave acknowledgements of its own in the count, so the steps below count
        // from this value.
        const int acks = rig.state.writeAckCount;

        rig.type(checksum);
        // No answer is scripted here, so the operator's default, Yes, lets the write go on. The
        // click returns while the driver call is still under way, which the busy check relies on.
        rig.press("writeChecksumButton");
        // The page stays responsive while the driver waits for the board: the buttons are off.
        QVERIFY(rig.dialog.authorityCommands().busy());
        QVERIFY(!rig.dialog.authorityPage()
                     ->findChild<QPushButton *>("verifyChecksumButton")
                     ->isEnabled());
        QVERIFY(rig.acknowledged(acks + 1));
        QCOMPARE(rig.script().asked.size(), 1);
        // The confirmation shows the length, never the number.
        QVERIFY(!rig.script().asked.first().contains(checksum));
        QCOMPARE(rig.script().asked.first(), AuthorityCommands::confirmationText(checksum));
        QCOMPARE(rig.session.writeFrames('*'), 1);
        const QByteArray sent = rig.session.lastWritePayload('*');
        // With mixed true the payload has to differ from the text typed, with mixed false it has
        // to equal it. Mixing changes the digits but not their number, so the length is compared
        // for both boards.
        QCOMPARE(sent == checksum.toLatin1(), !mixed);
        QCOMPARE(sent.size(), checksum.size());
        // The settings keep the number as typed, also for Telvo, where the frame carried other
        // digits.
        QCOMPARE(rig.storedChecksum(), checksum);
        QVERIFY(rig.dialog.messageAreaText().contains(QStringLiteral("W Command SUCCESSFUL")));

        rig.press("verifyChecksumButton");
        QVERIFY(rig.acknowledged(acks + 2));
        QCOMPARE(rig.session.writeFrames('d'), 1);
        // Log lines are numbered from 0. If the start left one acknowledgement, [0], the write was
        // logged as [1] and this verification is [2], which is acks + 1.
        QVERIFY(rig.dialog.messageAreaText().endsWith(
            QStringLiteral("[%1] W Command SUCCESSFUL...\n").arg(acks + 1)));
        QVERIFY(rig.script().told.isEmpty());
    }

    void refusals_data() {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("icon");
        const int none = int(OperatorInterface::Icon::None);
        const int warning = int(OperatorInterface::Icon::Warning);
        QTest::newRow("session number, Quavin")
            << int(Family::Quavin) << "readSessionButton"
            << ""
            << "This Function is for Telvo or Orvel AD !" << none;
        QTest::newRow("write, Sivra") << int(Family::Sivra) << "writeChecksumButton"
                                      << "01234567"
                                      << "This Function is not for Zantor !" << none;
        // Lengths of 7 and 17 get the general text; 12 characters, further down, get a text naming
        // the length Quavin takes. The two texts come from different checks, so both kinds of row
        // are needed.
        QTest::newRow("write, 7 digits") << int(Family::Telvo) << "writeChecksumButton"
                                         << "0123456"
                                         << "Please input correct CheckSum Number!" << none;
        QTest::newRow("write, 17 digits") << int(Family::Quavin) << "writeChecksumButton"
                                          << "0123456789ABCDEF0"
                                          << "Please input correct CheckSum Number!" << none;
        // Refused before the confirmation, with the length the family takes.
        QTest::newRow("write, Quavin 12 digits")
            << int(Family::Quavin) << "writeChecksumButton"
            << "0123456789AB"
            << "A Quavin board takes a CheckSum Number of 8 characters." << none;
        // The installation has no Orvel code: said, not passed over.
        QTest::newRow("Orvel verify without its code")
            << int(Family::Orvel) << "orvelVerifyButton"
            << ""
            << "Orvel Verify was not sent: pondus.ini has no OrvelVerifyCode of 8 hexadecimal "
               "digits."
            << warning;
        QTest::newRow("verify, Zantor")
            << int(Family::Zantor) << "verifyChecksumButton"
            << ""
            << "This Function is for Telvo,Orvel or Quavin !" << warning;
        QTest::newRow("verify, 12 digits")
            << int(Family::Quavin) << "verifyChecksumButton"
            << "0123456789AB"
            << "Please input corredt CheckSum number,8 or 16 digits!" << warning;
    }
    // Notes what the board has received, presses one button, and expects one message, no question
    // and not a single further byte at the board.
    void refusals() {
        QFETCH(int, family);
        QFETCH(QString, button);
        QFETCH(QString, checksum);
        QFETCH(QString, told);
        QFETCH(int, icon);
        Rig rig{Family(family)};
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        // The start's last bytes may still be on their way to the board.
        QVERIFY(test::fence(rig.session));
        const QByteArray before = rig.session.received();
        rig.type(checksum);
        rig.press(qPrintable(button));
        // A driver call's answer comes from its thread.
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().toldTexts(), QStringList{told}, kWait);
        QCOMPARE(int(rig.script().told.first().icon), icon);
        QVERIFY(rig.script().asked.isEmpty());
        // The message can come while the driver call is still ending. Comparing the bytes before
        // that could miss something sent late.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.authorityCommands().busy(), kWait);
        QCOMPARE(rig.session.received(), before);
    }

    void noToTheConfirmationSendsAndStoresNothing() {
        Rig rig(Family::Quavin);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        rig.operatorScript.script.answers = {OperatorInterface::Answer::No};
        QVERIFY(test::fence(rig.session));
        const QByteArray before = rig.session.received();
        rig.type(QStringLiteral("01234567"));
        rig.press("writeChecksumButton");
        QCOMPARE(rig.script().asked.size(), 1);
        // Read without a wait: after No, the click has to return with no driver call begun.
        QVERIFY(!rig.dialog.authorityCommands().busy());
        QCOMPARE(rig.session.received(), before);
        QCOMPARE(rig.storedChecksum(), QString());
    }
};

// The dialog is made of widgets, so the tests need the QApplication that QTEST_MAIN creates.
QTEST_MAIN(AuthorityPageTest)
#include "authority_page_test.moc"
