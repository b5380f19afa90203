// The core's sequences without widgets: start, power-on zero, running, stop; the display
// fed by a virtual board on a pseudo-terminal; the Main page's commands and guards.
#include <QtTest>
#include <cstring>
#include <memory>

#include "core/app_state.h"
#include "core/main_dialog_core.h"
#include "core/main_page_commands.h"
#include "pondus.h"
#include "support/board_session.h"
#include "support/core_rig.h"
#include "support/scripted_operator.h"

using namespace demojol;
using demojol::test::BoardSession;
using demojol::test::OperatorScript;
using demojol::test::RecordingDisplay;
using demojol::test::ScriptedOperator;
using Family = pondus::board::Family;
using Flag = DisplayInterface::Flag;
using Phase = MainDialogCore::ScalePhase;

// Qt Test stores the values of a data column in QVariant, which needs these types declared as
// metatypes. The macro has to stand at global scope, ahead of the first addColumn or QFETCH that
// uses the type.
Q_DECLARE_METATYPE(std::function<void(demojol::MainPageCommands &)>)
Q_DECLARE_METATYPE(pondus::board::Family)

using demojol::test::fence;
using demojol::test::kWait;
using demojol::test::message;
using demojol::test::specReply;
using Rig = demojol::test::CoreRig;

// Some tests run a virtual board through the driver and wait for its records; others hand messages
// straight to the core and can compare at once, since handleMessage changes the display before it
// returns. The driver's functions take no handle, so its state outlives a Rig, and cleanup resets
// it between tests.
class CoreSequenceTest : public QObject {
    Q_OBJECT

    static bool startAndRun(Rig &rig, bool withSpecRead = true) {
        // withSpecRead is false for a board that sends no block, where waiting for the read that
        // ends the power-on phase would fail the start.
        return rig.startAndRun(withSpecRead);
    }

  private slots:
    // The state is first set to Sivra, so the checks after initialise show that it was written and
    // did not merely hold its defaults. No board is needed: the version texts come without a port.
    void initialisationChoosesZantorAndReadsTheDriverVersion() {
        AppState state;
        state.adType = AD_TYPE_SIVRA;
        state.specBlockFamily = AD_TYPE_SIVRA;
        ScriptedOperator operatorScript;
        RecordingDisplay display;
        MainDialogCore core(state, operatorScript, display);
        core.initialise();
        QCOMPARE(state.adType.load(), AD_TYPE_ZANTOR);
        QCOMPARE(state.specBlockFamily.load(), kNoSpecBlock);
        QCOMPARE(core.driverVersionText(), QStringLiteral("Zantor DLL v3.3"));
        QCOMPARE(MainDialogCore::programVersionText(), QStringLiteral("Zantor-Jol Demo v1.7"));
        QCOMPARE(core.phase(), Phase::Stopped);
        // The window is entered in the state only once the port is open, so it is still null here
        // and after a failed open.
        QCOMPARE(state.mainWindow.load(), nullptr);

        QVERIFY(core.chooseAdType(AD_TYPE_TELVO));
        QCOMPARE(state.adType.load(), AD_TYPE_TELVO);
        QCOMPARE(state.specBlockFamily.load(), kNoSpecBlock);
        // A code that is no family changes nothing: the window shows the family kept.
        state.specBlockFamily = AD_TYPE_TELVO;
        // The block's family was set to Telvo just before so that a refused choice that still
        // reset it to kNoSpecBlock would be noticed.
        QVERIFY(!core.chooseAdType(AD_TYPE_QUAVIN + 1));
        QCOMPARE(state.adType.load(), AD_TYPE_TELVO);
        QCOMPARE(state.specBlockFamily.load(), AD_TYPE_TELVO);
    }

    // Follows one start through its phases: the queued request, the open port, the zero search
    // with its box, then running, and last the read of the configuration block. The order of the
    // waits follows that sequence.
    void startZeroAcknowledgedThenRunning() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.core.pressStart();
        QCOMPARE(rig.core.phase(), Phase::Stopped);  // the request is queued first

        QTRY_COMPARE_WITH_TIMEOUT(rig.core.phase(), Phase::PowerOn, kWait);
        QVERIFY(rig.core.portOpened());
        QCOMPARE(rig.display.status, "PORT:" + rig.session.linkPath());
        QCOMPARE(rig.state.mainWindow.load(), rig.core.window());
        // An open port is not yet a running scale: the flag stays false through the power-on
        // phase, so the guarded commands are still refused.
        QVERIFY(!rig.state.scaleRunning);

        QTRY_COMPARE_WITH_TIMEOUT(rig.core.phase(), Phase::Running, kWait);
        QVERIFY(rig.state.scaleRunning);
        // At least one, not exactly one: the zero command is repeated until the phase ends, so a
        // slow machine may see more.
        QVERIFY(rig.session.writeFrames('z') >= 1);
        // The list records each showing and hiding of the box. It may be hidden again by now, so
        // the test looks for a showing in the past.
        QVERIFY(rig.script().zeroInitBox.contains(true));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.script().zeroInitBoxShown(), kWait);
        // The phase ends with the SPEC read, whose reply is the last answer then.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.core.workerIdle() && rig.session.received().contains(QByteArray("\x02RC", 3)),
            kWait);
        // 1 is the status of an accepted command, and the zero acknowledgement gives it as well.
        // The wait before this for an idle worker and the "RC" frame makes it the status of the
        // read.
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.lastReplyStatus(), 1, kWait);
        // The board's acknowledgement of the zero command is the first line of the log.
        QVERIFY(rig.display.messageArea.startsWith("[0] W Command SUCCESSFUL...\n"));
        QVERIFY(rig.script().told.isEmpty());
    }

    // Changes the virtual board's state step by step and waits for the records that show it. The
    // waits are needed because the records cross from the driver's thread through the event loop.
    void weightsFlagsAndCaptionsOnTheDisplay() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));

        rig.session.command("load 1.250");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.weight, QStringLiteral("1.250"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.flags[int(Flag::Stable)], QStringLiteral("STABLE"),
                                  kWait);
        QCOMPARE(rig.display.tare, QStringLiteral("0.000"));
        // The board's block, read after the power-on zero, says kilograms.
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT(kg)"));
        // Noted while the captions are already right; the many records that follow must leave this
        // count as it is.
        const int captionWrites = rig.display.captionWrites;
        QCOMPARE(rig.display.flags[int(Flag::Zero)], QString());
        QCOMPARE(rig.display.flags[int(Flag::Net)], QString());
        QCOMPARE(rig.display.flags[int(Flag::Range)], QString());

        // The load of 1.250 becomes the tare, so the weight shown falls to 1.250 - 1.250 = 0.000
        // and the net flag comes on.
        rig.commands.oneTouchTare();
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.flags[int(Flag::Net)], QStringLiteral("NET"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.tare, QStringLiteral("1.250"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.weight, QStringLiteral("0.000"), kWait);

        rig.session.command("overload on");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.flags[int(Flag::Range)], QStringLiteral("OF"), kWait);
        // Overload and underload share one lamp: UF has to replace OF directly, with no normal
        // record in between.
        rig.session.command("underload on");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.flags[int(Flag::Range)], QStringLiteral("UF"), kWait);
        rig.session.command("normal");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.flags[int(Flag::Range)], QString(), kWait);
        // Rewritten only when they differ, not with every record.
        QCOMPARE(rig.display.captionWrites, captionWrites);
        QVERIFY(rig.script().told.isEmpty());
    }

    void kilogramCaptionsFromTheBlockReadAtStart() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));
        // The power-on phase ends with a read of the block; the board's factory block has
        // "01" in its first item: kilograms.
        QCOMPARE(rig.core.lastRunLetters(), std::string("C"));
        // The unit is the number in the block's first item: "01" gives 1, kilograms, and "00"
        // further down gives 0, grams.
        QCOMPARE(rig.core.weightUnit(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.tareCaption, QStringLiteral("TARE(kg)"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.weightCaption, QStringLiteral("WEIGHT(kg)"), kWait);
        // One read fills two blocks, the board's and the one being edited, so editing starts from
        // what the board holds.
        QCOMPARE(QByteArray(rig.state.specFromBoard.bytes, 6), QByteArray("01030A"));
        QCOMPARE(QByteArray(rig.state.specEdited.bytes, 6), QByteArray("01030A"));

        // A block that says grams switches back with the next record.
        rig.core.handleMessage(specReply('0', "00030A"));
        // The unit changes as soon as the reply is handled, but the captions are waited for, since
        // they may follow only with a later record.
        QCOMPARE(rig.core.weightUnit(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.tareCaption, QStringLiteral("TARE(g)"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.weightCaption, QStringLiteral("WEIGHT(g)"), kWait);
    }

    void dataLengthOnTheStatusLine() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));
        const QString port = "PORT:" + rig.session.linkPath();
        rig.session.command("form short");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.status, port + " Data Length:28", kWait);
        rig.session.command("form long");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.status, port + " Data Length:48", kWait);
    }

    // The port stays open over a stop. The settings are pointed at a missing device while the
    // scale runs, so the second start can succeed only by using the port already open.
    void stopAndStartAgainWithoutASecondOpen() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));
        // A text with a data length is put in by hand, so the check after the stop proves that the
        // line was rewritten without it, whichever records had come before.
        rig.display.status = QStringLiteral("PORT:x Data Length:28");
        // A second open would now fail: the settings name a port that does not exist.
        rig.session.writeSettings("com_port=" + rig.session.directory() + "/gone-tty");

        // The same button starts and stops: pressed in the running phase, it requests the stop.
        rig.core.pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.phase(), Phase::Stopped, kWait);
        QVERIFY(!rig.state.scaleRunning);
        QCOMPARE(rig.display.status, "PORT:" + rig.session.linkPath());

        // Nobody confirmed a start without zero in this test, so the second start has to search
        // for the zero again and the count has to rise.
        const int zeroCommands = rig.session.writeFrames('z');
        QVERIFY(startAndRun(rig));
        QVERIFY(rig.session.writeFrames('z') > zeroCommands);
        // value(0) gives a default entry for an empty list, so building the failure text is valid
        // even when nothing was told.
        QVERIFY2(rig.script().told.isEmpty(), qPrintable(rig.script().told.value(0).text));
        rig.session.command("load 0.500");
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.weight, QStringLiteral("0.500"), kWait);
    }

    // The zero box says why the zero is not found: a board that refuses it (something on the
    // platter) or one that answers nothing at all.
    void zeroBoxSaysWhyTheZeroIsNotFound_data() {
        // The first column is a command to the virtual board, given before the start so that the
        // very first zero command meets it.
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << "status 4" << PowerOnZero::removeItemText();
        QTest::newRow("no answer") << "silent on" << PowerOnZero::noAnswerText();
    }
    void zeroBoxSaysWhyTheZeroIsNotFound() {
        QFETCH(QString, board);
        QFETCH(QString, text);
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.session.command(board);
        rig.core.pressStart();
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.writeFrames('z') >= 3, kWait);
        // Three zero commands and three texts are awaited before the last text is compared, so the
        // board has had earlier commands to refuse or leave unanswered, and the box has had time
        // to name the reason.
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().zeroInitTexts.size(), 3, kWait);
        QCOMPARE(rig.script().zeroInitTexts.last(), text);
        QVERIFY(rig.script().zeroInitBoxShown());
    }

    // A silent board keeps the core in the power-on phase, so the test can try Start, No and Yes
    // there in turn. Only Yes leads on to the running phase, and it still counts after a stop.
    void bootAnywayWithABoardThatNeverAcknowledges() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.session.command("silent on");
        rig.core.pressStart();
        QTRY_VERIFY_WITH_TIMEOUT(rig.script().zeroInitBoxShown(), kWait);
        // The zero command is repeated once a second.
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.writeFrames('z') >= 2, kWait);

        // Start during the power-on phase is ignored: no second start, no message.
        rig.core.pressStart();
        // pressStart only queues its request. Without this call the checks below would pass before
        // the core had looked at it.
        QCoreApplication::processEvents();  // handles the queued request
        QCOMPARE(rig.core.phase(), Phase::PowerOn);
        QVERIFY(rig.script().told.isEmpty());

        // One answer is scripted. It is used up by the first confirmation, so the second one
        // further down gets the default, Yes.
        rig.operatorScript.script.answers = {OperatorInterface::Answer::No};
        rig.core.confirmBootAnyway();
        QCOMPARE(rig.script().asked, QList<QString>{"Can not find ZERO point,\ncontinue?"});
        QVERIFY(!rig.core.bootAnyway());
        // No has to leave the search going: the zero commands must rise above this count while the
        // phase stays PowerOn.
        const int beforeNo = rig.session.writeFrames('z');
        QTRY_VERIFY_WITH_TIMEOUT(rig.session.writeFrames('z') > beforeNo, kWait);
        QCOMPARE(rig.core.phase(), Phase::PowerOn);

        rig.core.confirmBootAnyway();  // Yes
        QVERIFY(rig.core.bootAnyway());
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.phase(), Phase::Running, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.script().zeroInitBoxShown(), kWait);

        // Stop, and start again: the confirmation holds for the run, no zero search follows.
        rig.core.pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.core.phase(), Phase::Stopped, kWait);
        // Both counts are taken while stopped. After the second start they must be unchanged,
        // which shows that neither a zero command went out nor the box was shown.
        const int zeroCommands = rig.session.writeFrames('z');
        const qsizetype shows = rig.script().zeroInitBox.count(true);
        // The silent board never sends its block: the read after the zero phase is not
        // waited for.
        QVERIFY(startAndRun(rig, false));
        // Waits until the board has taken in what was sent before. A zero command still on its way
        // would otherwise be missed by the count.
        QVERIFY(fence(rig.session));
        QCOMPARE(rig.session.writeFrames('z'), zeroCommands);
        QCOMPARE(rig.script().zeroInitBox.count(true), shows);
        QVERIFY(rig.script().told.isEmpty());
    }

    // A start that fails at the port has to leave everything as it was before: stopped, no port,
    // an empty status line and no window in the state. Only then can the next start open the port
    // afresh.
    void failedOpenShowsTheWarningWithItsReason() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        const QString missing = rig.session.directory() + "/no-such-tty";
        rig.session.writeSettings("com_port=" + missing);
        rig.core.pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().told.size(), 1, kWait);
        const test::Told told = rig.script().told.first();
        QCOMPARE(told.icon, OperatorInterface::Icon::Warning);
        // The first line has the driver's error class, the second the reason with the device's
        // path, so the operator can see which setting to correct.
        QCOMPARE(told.text, "Error Open Scale: Other\nno such device: " + missing);
        QCOMPARE(rig.core.phase(), Phase::Stopped);
        QVERIFY(!rig.core.portOpened());
        QCOMPARE(rig.display.status, QString());
        QCOMPARE(rig.state.mainWindow.load(), nullptr);

        // The port is tried again at the next start.
        rig.session.writeSettings("com_port=" + rig.session.linkPath());
        QVERIFY(startAndRun(rig));
        // Still the one message of the failed start: the successful one added none.
        QCOMPARE(rig.script().told.size(), 1);
    }

    // Each row holds the call itself. Member functions without arguments go in directly;
    // switchScale needs a scale number, so lambdas supply 0 and 1.
    void guardsAnswerMustStartScaleFirst_data() {
        QTest::addColumn<std::function<void(MainPageCommands &)>>("press");
        QTest::newRow("ReZero") << std::function<void(MainPageCommands &)>(
            &MainPageCommands::reZero);
        QTest::newRow("SwitchScale1") << std::function<void(MainPageCommands &)>(
            [](MainPageCommands &c) { c.switchScale(0); });
        QTest::newRow("SwitchScale2") << std::function<void(MainPageCommands &)>(
            [](MainPageCommands &c) { c.switchScale(1); });
        QTest::newRow("GetADVersion")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::getAdVersion);
        QTest::newRow("OrvelStartA")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelStart);
        QTest::newRow("OrvelSwitchL")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelSwitch);
        QTest::newRow("OrvelRegMod")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelRegMode);
        QTest::newRow("OrvelStopB")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelStop);
        QTest::newRow("OrvelPackMod")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelPackMode);
        QTest::newRow("OrvelRdStatus")
            << std::function<void(MainPageCommands &)>(&MainPageCommands::orvelReadStatus);
    }
    void guardsAnswerMustStartScaleFirst() {
        QFETCH(std::function<void(MainPageCommands &)>, press);
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // The port is open, so an unguarded command would reach the board.
        QCOMPARE(openScale(), 0);
        press(rig.commands);
        QCOMPARE(rig.script().told.size(), 1);
        QCOMPARE(rig.script().told.first().text, QStringLiteral("Must start scale first"));
        QCOMPARE(rig.script().told.first().icon, OperatorInterface::Icon::Warning);
        // The refusal has to come before the toggle is changed, or the first press after a start
        // would send the wrong one of the two values.
        QCOMPARE(rig.state.orvelSwitchToggle, 0);
        QVERIFY(fence(rig.session));
        // Command frames begin with the byte 0x02, as in "\x02RC\x03", so its absence shows that
        // none was sent. The fence before it makes sure that a frame under way would have arrived.
        QVERIFY(!rig.session.received().contains('\x02'));
    }

    void xonXoffAndOrvelSwitchAlternate() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QCOMPARE(openScale(), 0);
        rig.commands.xon();  // not guarded
        rig.commands.xoff();
        QVERIFY(fence(rig.session));
        // 0x11 is XON and 0x13 is XOFF, bare bytes without a frame, in the order of the two calls.
        QVERIFY(rig.session.received().startsWith("\x11\x13"));
        rig.state.scaleRunning = true;  // as after the power-on phase
        rig.commands.orvelSwitch();
        rig.commands.orvelSwitch();
        rig.commands.orvelSwitch();
        QVERIFY(fence(rig.session));
        QCOMPARE(rig.session.writeFrames('L'), 3);
        QCOMPARE(rig.session.lastWritePayload('L'), QByteArray("0"));
        // The toggle starts at 0 and changes with each press: 1, 0, 1. Three presses leave it at
        // 1, and the third sends "0" as the payload; an even number would have ended at the
        // starting value, as if nothing had changed.
        QCOMPARE(rig.state.orvelSwitchToggle, 1);
        QVERIFY(rig.script().told.isEmpty());
    }

    // An entry can end in three ways: a frame with the value padded to the family's width,
    // silence, or a refusal with a message. An empty sent column with an empty told column means
    // silence.
    void digitTare_data() {
        using Family = pondus::board::Family;
        QTest::addColumn<Family>("family");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("sent");  // empty: no tare frame
        QTest::addColumn<QString>("told");
        const Family zantor = Family::Zantor;
        // The entry is read as a number and padded anew: "0050" becomes 50 and goes out as the
        // eight digits 00000050.
        QTest::newRow("leading zeros") << zantor << "0050" << QByteArray("00000050") << "";
        QTest::newRow("stops at a letter") << zantor << "12a3" << QByteArray("00000012") << "";
        // A negative number, zero and an entry without leading digits send nothing and tell
        // nothing, unlike entries that are too long or too large.
        QTest::newRow("negative") << zantor << "-5" << QByteArray() << "";
        QTest::newRow("zero") << zantor << "0" << QByteArray() << "";
        QTest::newRow("letters") << zantor << "abc" << QByteArray() << "";
        // The first limit counts characters, not the value: thirteen characters that mean 25 are
        // accepted, while the same value with one more zero is refused.
        QTest::newRow("13 characters") << zantor << "0000000000025" << QByteArray("00000025") << "";
        QTest::newRow("14 characters")
            << zantor << "00000000000025" << QByteArray() << "Enter no more than 13 characters.";
        // A value the family's field cannot hold is refused, never sent as its last digits.
        QTest::newRow("8 digits") << zantor << "99999999" << QByteArray("99999999") << "";
        // Cut to eight digits, 100000250 would reach the board as 00000250, a tare of 250. The
        // refusal prevents that.
        QTest::newRow("Sivra, 9 digits") << Family::Sivra << "100000250" << QByteArray()
                                         << "Please enter an integer between 0 and 99999999.";
        // A Telvo frame carries six digits where Zantor's carries eight, so 999999 is the largest
        // entry it takes and 1000250, with seven digits, is refused.
        QTest::newRow("Telvo, 6 digits") << Family::Telvo << "999999" << QByteArray("999999") << "";
        QTest::newRow("Telvo, 7 digits") << Family::Telvo << "1000250" << QByteArray()
                                         << "Please enter an integer between 0 and 999999.";
    }
    void digitTare() {
        QFETCH(pondus::board::Family, family);
        QFETCH(QString, entry);
        QFETCH(QByteArray, sent);
        QFETCH(QString, told);
        Rig rig(family);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QCOMPARE(openScale(), 0);  // DigitTare needs no started scale
        rig.commands.digitTare(entry);
        QVERIFY(fence(rig.session));
        // With no tare frame sent, the payload comes back empty and matches the empty column; the
        // frame count on the next line tells that apart from a frame with no payload.
        QCOMPARE(rig.session.lastWritePayload('U'), sent);
        QCOMPARE(rig.session.writeFrames('U'), sent.isEmpty() ? 0 : 1);
        if (told.isEmpty()) {
            QVERIFY(rig.script().told.isEmpty());
        } else {
            QCOMPARE(rig.script().told.size(), 1);
            QCOMPARE(rig.script().told.first().text, told);
            QCOMPARE(rig.script().told.first().icon, OperatorInterface::Icon::Warning);
        }
    }

    // No port is opened here, so both calls fail in the driver at once and the messages can be
    // compared without a wait. Each names the operation that failed, followed by the error class.
    void tareWithoutAPortShowsTheDriversText() {
        Rig rig;
        rig.commands.digitTare(QStringLiteral("25"));
        rig.commands.oneTouchTare();
        QCOMPARE(rig.script().told.size(), 2);
        QCOMPARE(rig.script().told[0].text, QStringLiteral("Error Set DigitalTare: Other"));
        QCOMPARE(rig.script().told[0].icon, OperatorInterface::Icon::Warning);
        QCOMPARE(rig.script().told[1].text, QStringLiteral("Error Set setOneTouchTare: Other"));
    }

    void adVersionAndCarNoTexts() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));
        rig.commands.getAdVersion();
        // Each version byte is written in hexadecimal without a leading zero and with a space
        // after it, so 0x04 shows as 0x4 and the text ends in a space.
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.adVersion,
                                  QStringLiteral("AD version:(HEX):0x21 0x4 0x10 "), kWait);
        const int refreshes = rig.display.refreshes;
        rig.session.command("carno 12345678");
        // The car number arrives as characters and is shown as their decimal codes, from 49 for
        // '1' to 56 for '8', with a dash after each. It replaces the log text in the message area
        // rather than adding to it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.display.messageArea,
                                  QStringLiteral("CAR_NO VALUE (DEC):\n49-50-51-52-53-54-55-56-"),
                                  kWait);
        QVERIFY(rig.display.refreshes > refreshes);
        QVERIFY(rig.script().told.isEmpty());
    }

    void refusedCommandIsLoggedWithItsCode() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(startAndRun(rig));
        rig.session.command("status 5");
        rig.commands.reZero();
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.display.messageArea.contains("W Command Fail! ERROR Code=[53]"), kWait);
        // A refusal is kept as the negated character code of the board's status: '5' is 53, so the
        // result is -53. An accepted command gives 1, so the sign alone tells the two apart.
        QCOMPARE(rig.core.lastReplyStatus(), -53);
        QCOMPARE(
            rig.display.messageArea,
            QStringLiteral("[0] W Command SUCCESSFUL...\n[1] W Command Fail! ERROR Code=[53] span "
                           "switch off\n"));
    }

    // Notifications handed to the core as the bridge would deliver them.
    void logKeepsTheLast200Lines() {
        Rig rig;
        const char success = '0';
        const char refusal = '5';
        // Two hundred acknowledgements, numbered [0] to [199], fill the log exactly. The refusal
        // after them is [200] and pushes out [0].
        for (int i = 0; i < 200; ++i) rig.core.handleMessage(message(WM_SCALE_WRITEACK, &success));
        rig.core.handleMessage(message(WM_SCALE_WRITEACK, &refusal));
        // The counter goes on past the size of the log, so line numbers stay unique after old
        // lines have been dropped.
        QCOMPARE(rig.state.writeAckCount, 201);
        QCOMPARE(rig.core.lastReplyStatus(), -53);
        QString expected;
        // Starts at 1 because line [0] has been dropped: 199 successes and the refusal make up the
        // 200 lines.
        for (int i = 1; i <= 199; ++i)
            expected += QStringLiteral("[%1] W Command SUCCESSFUL...\n").arg(i);
        expected += QStringLiteral("[200] W Command Fail! ERROR Code=[53] span switch off\n");
        QCOMPARE(rig.display.messageArea, expected);
        QCOMPARE(rig.core.logLines().size(), std::size_t(200));
    }

    void specAndSpanRepliesByFamily() {
        Rig rig;
        // Any value but 0 would do: an accepted block has to set the cursor back to the start.
        rig.state.specCursor = 7;
        rig.core.chooseAdType(AD_TYPE_SIVRA);
        rig.core.handleMessage(specReply('0', "02"));
        QCOMPARE(rig.core.weightUnit(), 2);
        QCOMPARE(rig.core.lastReplyStatus(), 1);
        QCOMPARE(rig.state.specCursor, 0);

        rig.core.chooseAdType(AD_TYPE_TELVO);
        // The block is stored for every accepted reply here, but its first item counts as a unit
        // only for families whose block holds one. "03" therefore changes the stored byte and
        // leaves the unit at Sivra's 2.
        rig.core.handleMessage(specReply('0', "03"));
        QCOMPARE(rig.core.weightUnit(), 2);  // Telvo's block says nothing about the unit
        QCOMPARE(rig.state.specFromBoard.bytes[1], '3');

        rig.core.handleMessage(specReply('2', "01"));
        // The status character '2' has the code 50, hence -50. The block that came with the
        // refusal must not overwrite the "03" stored before.
        QCOMPARE(rig.core.lastReplyStatus(), -50);
        QCOMPARE(rig.state.specFromBoard.bytes[1], '3');  // a refused read keeps the block

        // 4 marks the old value. For Telvo the second weight of the reply, 20000, is left out, so
        // the mark has to survive while the other four fields are taken; for Quavin the same reply
        // replaces it.
        rig.state.spanValues.secondWeight = 4;
        const SpanData span{30000, 10000, 20000, 10, 5};
        rig.core.handleMessage(message(WM_SCALE_SPAN, &span));
        QCOMPARE(rig.state.spanValues.fullWeight, 30000);
        QCOMPARE(rig.state.spanValues.calibrateWeight, 10000);
        QCOMPARE(rig.state.spanValues.secondWeight, 4);
        QCOMPARE(rig.state.spanValues.e2, 10);
        QCOMPARE(rig.state.spanValues.e1, 5);
        rig.core.chooseAdType(AD_TYPE_QUAVIN);
        rig.core.handleMessage(message(WM_SCALE_SPAN, &span));
        QCOMPARE(rig.state.spanValues.secondWeight, 20000);
    }

    // Count mode takes other fields from the same record: the weight place shows the inner count,
    // -12 with its sign, and the tare place the A/D count, 523. The weight text 1.250 is ignored,
    // and the stable flag works as it does for weights.
    void countModeShowsTheCounts() {
        Rig rig;
        rig.core.setInnerCountMode(1);
        QCOMPARE(rig.display.tareCaption, QStringLiteral("AD COUNT"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("INNER COUNT"));
        ScaleData reading{};
        std::strcpy(reading.weight, "1.250");
        reading.innerCount = -12;
        reading.adCount = 523;
        reading.stable = 1;
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QCOMPARE(rig.display.weight, QStringLiteral("-12"));
        QCOMPARE(rig.display.tare, QStringLiteral("523"));
        QCOMPARE(rig.display.tareCaption, QStringLiteral("AD COUNT"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("INNER COUNT"));
        QCOMPARE(rig.display.flags[int(Flag::Stable)], QStringLiteral("STABLE"));
    }

    // The driver's word that the reading stopped being current: the record (not stable) is
    // shown in the stale look with every lamp off, and the next current one is live again.
    void aReadingTheDriverCallsStaleIsNotShownLive() {
        Rig rig;
        ScaleData reading{};
        std::strcpy(reading.weight, "0.800");
        reading.stable = 1;
        reading.zero = 1;
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QCOMPARE(rig.display.flags[int(Flag::Stable)], QStringLiteral("STABLE"));
        QCOMPARE(rig.core.linkMonitor().stableWeight(), QStringLiteral("0.800"));
        // Only stable is cleared. The zero field stays 1, so the check that the lamps are off
        // proves that the stale mark, and not the record's own flags, turned them off.
        reading.stable = 0;
        DriverMessage stale = message(WM_SCALE_WEIGHT, &reading);
        // The mark travels beside the record in the message's value, so the record itself looks
        // like an ordinary unstable reading.
        stale.value = PONDUS_READING_STALE;
        rig.core.handleMessage(stale);
        QVERIFY(rig.core.linkMonitor().readingStale());
        for (const QString &flag : rig.display.flags) QCOMPARE(flag, QString());
        // The last weight stays readable; the lamps and the monitor's state are what tell that it
        // is no longer live.
        QCOMPARE(rig.display.weight, QStringLiteral("0.800"));
        reading.stable = 1;
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QVERIFY(!rig.core.linkMonitor().readingStale());
        QCOMPARE(rig.display.flags[int(Flag::Zero)], QStringLiteral("ZERO"));
    }

    // A caption names the unit of the value under it, or none while it is not known: the
    // unit comes from the block of the chosen family's board.
    void captionsNameOnlyAKnownUnit() {
        // Works through what can change the captions, in turn: no block yet, a block with a unit,
        // count mode and back, a refused read, another family, and a block that gives no unit.
        Rig rig;
        ScaleData reading{};
        std::strcpy(reading.weight, "2.5");
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT"));
        rig.core.handleMessage(specReply('0', "01"));
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT(kg)"));
        const int writes = rig.display.captionWrites;
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QCOMPARE(rig.display.captionWrites, writes);  // not rewritten with every record
        // Counts and back: the unit again, not a bare "TARE".
        rig.core.setInnerCountMode(1);
        // Leaving count mode has to rebuild the captions from the unit already known, since no
        // record comes in between to correct them.
        rig.core.setInnerCountMode(0);
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        // A refused read says nothing of the unit, and leaves the one known.
        rig.core.handleMessage(specReply('2', "00"));
        QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE(kg)"));
        // Another family: its unit is not known, whatever the last board said.
        for (int adType : {AD_TYPE_TELVO, AD_TYPE_ORVEL, AD_TYPE_SIVRA}) {
            // The choice alone has to make the old block void: no new block is handed in, so a
            // caption that still said kg would be naming the previous board's unit.
            rig.core.chooseAdType(adType);
            rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
            QCOMPARE(rig.display.tareCaption, QStringLiteral("TARE"));
            QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT"));
        }
        // Telvo's block gives none either.
        rig.core.chooseAdType(AD_TYPE_TELVO);
        // The same "01" that meant kilograms for the first board is accepted here as a block, yet
        // the captions stay bare.
        rig.core.handleMessage(specReply('0', "01"));
        rig.core.handleMessage(message(WM_SCALE_WEIGHT, &reading));
        QCOMPARE(rig.display.weightCaption, QStringLiteral("WEIGHT"));
    }

    // Qt Test calls this after each test function, including a failed one, so a port left open by
    // one test is not carried into the next.
    void cleanup() { test::resetDriver(); }
};

QTEST_GUILESS_MAIN(CoreSequenceTest)
#include "core_sequence_test.moc"
