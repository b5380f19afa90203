// What a technician needs beyond the original: the port and line settings written to
// pondus.ini and used by the next start, the link state and the stale display when the
// board's line drops, the stable weight, and the traffic monitor with its counters.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "core/app_state.h"
#include "core/ini_profile.h"
#include "core/line_settings.h"
#include "core/link_monitor.h"
#include "core/main_page_commands.h"
#include "core/traffic_frame.h"
#include "pondus.h"
#include "support/board_session.h"
#include "support/dialog_start.h"
#include "support/scripted_qt_operator.h"
#include "ui/main_dialog.h"
#include "ui/resource_fonts.h"
#include "ui/traffic_model.h"

using namespace demojol;
using demojol::test::BoardSession;
using demojol::test::OperatorScript;
using demojol::test::ScriptedQtOperator;
using Family = pondus::board::Family;
using Link = LinkView::Link;

namespace {

constexpr int kWait = 20000;

// One program wired to one board: a test builds a Rig, checks that the session is ready, starts
// the scale, steers the board with session commands, and reads the results from the dialog. Each
// test builds its own, so no settings, messages or traffic pass from one test to the next.
struct Rig {
    explicit Rig(Family family = Family::Zantor, pondus::board::BoardOptions options = {})
        : session(family, options) {
        dialog.show();
    }
    // Presses through to a settled start within kWait, and returns false if that fails, so callers
    // wrap it in QVERIFY before they send board commands.
    bool startScale() { return test::startAndSettle(dialog, kWait); }
    // Counts a lamp as off when its text is empty, and stops at the first one lit. The range 0 to
    // 6 has to cover the Flag values; a lamp numbered 7 or above would not be looked at.
    bool lampsOff() const {
        for (int flag = 0; flag < 7; ++flag) {
            if (!dialog.flagDisplayText(DisplayInterface::Flag(flag)).isEmpty()) return false;
        }
        return true;
    }
    // Looks the display up by object name, and uses the result directly, so the name here must
    // stay equal to the one the dialog sets.
    QString weightToolTip() const {
        return dialog.findChild<QWidget *>(QStringLiteral("weightDisplay"))->toolTip();
    }
    // The rows of the Traffic page's list as its view shows them, one text per column.
    QList<QStringList> rows() const {
        // Goes through the view's own model with data(), the way the view does, so the column
        // order is that of the TrafficPage constants. The result is a copy: frames that arrive
        // later do not change it.
        const QAbstractItemModel *model = dialog.trafficPage()->frameList()->model();
        QList<QStringList> texts;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList columns;
            for (int column = 0; column < model->columnCount(); ++column) {
                columns.append(model->index(row, column).data().toString());
            }
            texts.append(columns);
        }
        return texts;
    }
    // The first row shown with this kind and command (or status) text, or none.
    std::optional<QStringList> row(const QString &kind, const QString &detail) const {
        // Both texts must match in full. An empty detail matches a row whose command or status is
        // empty, which is how a frame with nothing to decode, such as XOFF, is found.
        for (const QStringList &columns : rows()) {
            if (columns[TrafficPage::Kind] == kind && (columns[TrafficPage::Command] == detail ||
                                                       columns[TrafficPage::Status] == detail)) {
                return columns;
            }
        }
        return std::nullopt;
    }

    // The order of these members matters. The dialog is given the state and the operator script,
    // so they are built before it and destroyed after it, and the session outlives all three.
    BoardSession session;
    AppState state;
    ScriptedQtOperator operatorScript;
    MainDialog dialog{state, &operatorScript};
};

ScaleData record(const char *weight, int stable, int overflow, int underflow) {
    // Zeroes every field first, so that those not set here are the same in each record. The weight
    // is cut to the size of its array if too long, and is always terminated.
    ScaleData data{};
    qstrncpy(data.weight, weight, sizeof data.weight);
    data.stable = stable;
    data.overflow = overflow;
    data.underflow = underflow;
    return data;
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot with a matching _data
// function once per row of its table. The first tests call the traffic model, the settings text
// functions and the link monitor directly; the later ones drive the whole dialog against a board
// session through a Rig. Because Q_OBJECT stands in a source file, the moc output is included at
// the end.
class LineToolsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the tests, so the fonts are there when the first dialog is built.
    void initTestCase() { useProgramFonts(); }

    // The Traffic page formats a frame only when its row is looked at, and only once: a page
    // that is not shown costs no formatting, however fast the line runs.
    void trafficRowsAreFormattedOnlyWhenShown() {
        // The time formatter doubles as a probe: each call adds one, so the count tells how many
        // rows have been formatted.
        int formatted = 0;
        TrafficModel model(100, [&](const TrafficFrame &) {
            ++formatted;
            return QStringLiteral("12:00:00.000");
        });
        std::vector<TrafficFrame> frames(250);
        // The literal is split after the first byte because a hex escape takes every hex digit
        // that follows: written in one piece, \x02 and the 0 would be read as \x020, a single
        // space.
        for (TrafficFrame &frame : frames)
            frame.bytes = QByteArray(
                "\x02"
                "0 1.250\x03",
                8);
        model.add(frames);
        QCOMPARE(model.rowCount(), 100);  // only the frames kept
        QCOMPARE(formatted, 0);
        // First look at the newest of rows 0 to 99, which brings the count to 1. Reading another
        // column of the same row below must leave it there, so a row is formatted whole and then
        // kept.
        QCOMPARE(model.text(99, TrafficModel::Time), QStringLiteral("12:00:00.000"));
        QCOMPARE(model.index(99, TrafficModel::Direction).data().toString(), QStringLiteral("<<"));
        QCOMPARE(formatted, 1);
        model.add({frames.front()});  // the oldest goes, the row looked at moves up
        QCOMPARE(model.rowCount(), 100);
        // With one more frame in a full model, row 99 has become row 98. A count still at 1 shows
        // that the kept texts moved with their frame instead of being formatted again.
        QCOMPARE(model.text(98, TrafficModel::Time), QStringLiteral("12:00:00.000"));
        QCOMPARE(formatted, 1);
    }

    void settingsKeepEveryOtherLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // COM_PORT matches com_port whatever the case, and its line is rewritten with the new
        // spelling and no spaces. BaudRate is missing, so it goes at the end of its own section,
        // before [other], not at the end of the file.
        QTest::newRow("replaced in place, other keys and comments kept")
            << QByteArray(
                   "; scale\n[Config]\nCOM_PORT = COM1\nCheckSumNum=0123ABCD\n[other]\nx=1\n")
            << QByteArray(
                   "; scale\n[Config]\ncom_port=/dev/ttyUSB0\nCheckSumNum=0123ABCD\n"
                   "BaudRate=9600\n[other]\nx=1\n");
        // Without the section, a blank line and a new header go at the end, followed by the keys
        // in the order given.
        QTest::newRow("section added") << QByteArray("[other]\nx=1\n")
                                       << QByteArray(
                                              "[other]\nx=1\n\n[config]\n"
                                              "com_port=/dev/ttyUSB0\nBaudRate=9600\n");
        // The byte order mark must not hide the header right behind it, and the added line takes
        // the CR LF of the file, not a bare LF.
        QTest::newRow("line ends and byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[config]\r\nBaudRate=38400\r\n")
            << QByteArray("\xEF\xBB\xBF[config]\r\nBaudRate=9600\r\ncom_port=/dev/ttyUSB0\r\n");
    }
    void settingsKeepEveryOtherLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const ini::Values values = {{"com_port", "/dev/ttyUSB0"}, {"BaudRate", "9600"}};
        QCOMPARE(ini::withValues(before, "config", values), after);
        // Reads the result back with another case for section and key, as both are matched without
        // regard to case.
        QCOMPARE(ini::value(after, "CONFIG", "baudrate"), std::optional<QString>("9600"));
    }

    void stableWeight_data() {
        QTest::addColumn<int>("stable");
        QTest::addColumn<int>("overflow");
        QTest::addColumn<int>("underflow");
        QTest::addColumn<QString>("weight");
        // The weight column is what the record alone yields, with an empty text for none. Overflow
        // and underflow rule a weight out even when the stable flag is 1.
        QTest::newRow("stable") << 1 << 0 << 0 << "1.250";
        QTest::newRow("moving") << 0 << 0 << 0 << "";
        QTest::newRow("overflow") << 1 << 1 << 0 << "";
        QTest::newRow("underflow") << 1 << 0 << 1 << "";
    }
    void stableWeight() {
        QFETCH(int, stable);
        QFETCH(int, overflow);
        QFETCH(int, underflow);
        QFETCH(QString, weight);
        LinkMonitor monitor;
        monitor.started();
        // A first stable reading of 0.500 gives the monitor something to fall back on. In the
        // moving row the second record yields nothing, so the monitor still answers 0.500; in the
        // stable row it answers 1.250.
        monitor.onReading(record("0.500", 1, 0, 0), false);
        monitor.onReading(record("1.250", stable, overflow, underflow), false);
        QCOMPARE(stableWeightOf(record("1.250", stable, overflow, underflow)).value_or(QString()),
                 weight);
        // The last stable weight stays while the reading moves; a lost line forgets it.
        QCOMPARE(monitor.stableWeight(), weight.isEmpty() ? QStringLiteral("0.500") : weight);
        // Zero is the lost line here. Even a weight that was stable a moment ago is forgotten.
        monitor.onLink(0);
        QCOMPARE(monitor.stableWeight(), QString());
    }

    void settingsDialogWritesTheKeysAndTheNextStartUsesThem() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        const QString board = rig.session.linkPath();
        // Begins with a port that cannot be opened, so the failed start proves that the file is
        // read, and with a checksum line that the dialog must leave alone.
        rig.session.writeSettings(
            QStringLiteral("com_port=/dev/no-such-scale\nCheckSumNum=0123ABCD"));
        rig.dialog.core().pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.operatorScript.script.told.size(), 1, kWait);
        QVERIFY(rig.operatorScript.script.told.first().text.startsWith("Error Open Scale: "));

        QTest::mouseClick(rig.dialog.portButton(), Qt::LeftButton);
        // Found by name: the dialog class has no meta-object of its own.
        auto *settings = static_cast<PortSettingsDialog *>(
            rig.dialog.findChild<QDialog *>(QStringLiteral("portSettingsDialog")));
        // The cast above is unchecked, so this only proves that a dialog of that name exists; the
        // name must stay with the PortSettingsDialog class.
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible());
        QCOMPARE(settings->portBox()->currentText(), QStringLiteral("/dev/no-such-scale"));
        settings->portBox()->setCurrentText(board);
        // Picks entries by their data, not by label or position. A value missing from the list
        // gives index -1, which selects nothing, and the comparison with the file below would then
        // fail.
        settings->baudRateBox()->setCurrentIndex(settings->baudRateBox()->findData(9600));
        settings->parityBox()->setCurrentIndex(settings->parityBox()->findData(QChar('N')));
        settings->stopBitsBox()->setCurrentIndex(settings->stopBitsBox()->findData(2));
        settings->logWriteBox()->setChecked(true);
        settings->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();

        // Read straight after the click with no wait: the settings must be on disk by the time the
        // Ok handler returns.
        QFile file(rig.session.directory() + QStringLiteral("/pondus.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        LineSettings expected;
        expected.port = board;
        expected.baudRate = 9600;
        expected.parity = QLatin1Char('N');
        expected.stopBits = 2;
        expected.logWrite = true;
        QVERIFY(lineSettingsOf(text) == expected);
        // The line breaks on both sides make this a match of the whole line, so a changed or
        // extended value would not pass.
        QVERIFY2(text.contains("\nCheckSumNum=0123ABCD\n"), text.constData());
        QVERIFY2(text.contains("\nBaudRate=9600\n") && text.contains("\nLogWrite=1\n"),
                 text.constData());

        // The same dialog starts again without being rebuilt, so the port must be read from the
        // file at each start.
        QVERIFY(rig.startScale());
        QCOMPARE(rig.dialog.statusLine(), QStringLiteral("PORT:") + board);
        QCOMPARE(rig.dialog.linkDisplay().linkText(), QStringLiteral("online"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.weightDisplayText().isEmpty(), kWait);
    }

    void offlineAndOnlineWithTheDisplayStaleMeanwhile() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.session.command(QStringLiteral("load 1.250"));
        QVERIFY(rig.startScale());
        // A reference, not a copy, so each check below sees the display as it is at that moment.
        const LinkDisplay &link = rig.dialog.linkDisplay();
        QTRY_COMPARE_WITH_TIMEOUT(link.stableMarkText(), QStringLiteral("STABLE"), kWait);
        QCOMPARE(link.stableWeightText(), rig.dialog.weightDisplayText());
        QVERIFY(!link.readingStale());

        rig.session.command(QStringLiteral("drop"));
        // Waits on the monitor, then checks the display without waiting: text, stale look, lamps
        // and tooltip must all have changed by the time the monitor reports offline.
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.core().linkMonitor().link(), Link::Offline, kWait);
        QVERIFY(link.linkText().startsWith(QStringLiteral("offline")));
        QVERIFY(link.linkText().contains(QStringLiteral("reconnecting")));
        QVERIFY(link.readingStale());
        QCOMPARE(link.stableWeightText(), QString());
        QVERIFY(rig.lampsOff());
        QVERIFY(rig.weightToolTip().contains(QStringLiteral("offline")));
        // A command pressed meanwhile says that the line is lost, and sends nothing.
        for (const char *name : {"reZeroButton", "oneTouchTareButton"}) {
            QTest::mouseClick(rig.dialog.mainPage()->findChild<QPushButton *>(name),
                              Qt::LeftButton);
        }
        // The whole list is compared, so exactly one message per button is allowed, and the lost
        // line itself must not have raised one.
        QCOMPARE(rig.operatorScript.script.toldTexts(),
                 QStringList(2, MainPageCommands::lineLostText()));

        rig.session.command(QStringLiteral("restore"));
        QTRY_COMPARE_WITH_TIMEOUT(link.linkText(), QStringLiteral("online"), kWait);
        // Online comes back before a weight does, so the stale look has to be waited for
        // separately; it ends only with a fresh reading.
        QTRY_VERIFY_WITH_TIMEOUT(!link.readingStale(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(link.stableMarkText(), QStringLiteral("STABLE"), kWait);
    }

    // A reading that no valid weight frame confirms is never shown as live: with the wrong
    // AD-Type (no frame is a reading), from a board that stops sending, after a stop. The
    // values stay for the technician to read, in the stale look, every lamp off, and the
    // message area says why.
    void aReadingNoFrameConfirmsIsNeverShownAsLive() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        rig.session.command(QStringLiteral("load 0.800"));
        const LinkDisplay &link = rig.dialog.linkDisplay();
        // The load is set after the start, so the display may show an earlier weight first.
        // Waiting for 0.800 fixes the value that the later steps expect to find unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(link.stableWeightText(), QStringLiteral("0.800"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(link.stableMarkText(), QStringLiteral("STABLE"), kWait);
        // The pauses of the commands at Start are no fault to tell.
        QCOMPARE(rig.dialog.messageAreaText(), QStringLiteral("[0] W Command SUCCESSFUL...\n"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.flagDisplayText(DisplayInterface::Flag::Stable),
                                  QStringLiteral("STABLE"), kWait);

        // Only the program changes family; the board goes on sending as before, so its frames
        // arrive but no longer count as readings.
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_TELVO), Qt::LeftButton);
        const QString wrongFamily =
            QStringLiteral("no valid weight frames for Telvo: is the AD-Type right?");
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.messageAreaText().contains(wrongFamily), kWait);
        QVERIFY(link.readingStale());
        QVERIFY(rig.lampsOff());
        // Unlike a lost line, this keeps the stable weight, but the mark changes from STABLE to
        // last stable. The link stays online because the port itself still works.
        QCOMPARE(link.stableMarkText(), QStringLiteral("last stable"));
        QCOMPARE(rig.dialog.weightDisplayText(), QStringLiteral("0.800"));
        QCOMPARE(link.linkText(), QStringLiteral("online"));
        QVERIFY(rig.weightToolTip().contains(wrongFamily));

        // The right family: live again with its next reading.
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_ZANTOR), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!link.readingStale(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.flagDisplayText(DisplayInterface::Flag::Stable),
                                  QStringLiteral("STABLE"), kWait);
        QCOMPARE(rig.dialog.messageAreaText().count(wrongFamily), 1);  // said once

        // A board that stops sending.
        rig.session.command(QStringLiteral("xoff"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.messageAreaText().contains(
                                     QStringLiteral("no weight frames from the board")),
                                 kWait);
        QVERIFY(link.readingStale());
        QVERIFY(rig.lampsOff());
        rig.session.command(QStringLiteral("xon"));
        QTRY_VERIFY_WITH_TIMEOUT(!link.readingStale(), kWait);

        // Stopped: the last values stay, not as live ones.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.lampsOff(), kWait);
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(link.linkText(), QStringLiteral("stopped"), kWait);
        QVERIFY(link.readingStale());
        QVERIFY(rig.lampsOff());
        QCOMPARE(rig.dialog.weightDisplayText(), QStringLiteral("0.800"));
        QVERIFY(rig.weightToolTip().contains(QStringLiteral("stopped")));
    }

    // A refusal in the log names the command refused and what its code means.
    void aRefusedTareIsLoggedWithItsCommandAndMeaning() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        // Set after the start, so that the refusal meets the tare and not the commands sent at the
        // start. The log gives the status as its character code: the digit 3 is 51 in ASCII.
        rig.session.command(QStringLiteral("status 3"));
        QTest::mouseClick(rig.dialog.mainPage()->findChild<QPushButton *>("oneTouchTareButton"),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.dialog.messageAreaText().endsWith(QStringLiteral(
                "[1] W Command Fail! ERROR Code=[51] one-touch tare: tare refused\n")),
            kWait);
    }

    void trafficShowsATareAndItsAcknowledgementDecoded() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QVERIFY(rig.startScale());
        QTest::mouseClick(rig.dialog.mainPage()->findChild<QPushButton *>("oneTouchTareButton"),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rig.row("write command", "T (one-touch tare)"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rig.row("write acknowledgement", "0 OK"), kWait);
        // Can be dereferenced because the wait above has just found the row.
        const QStringList tare = *rig.row("write command", "T (one-touch tare)");
        // STX, W, T and ETX in hex. Only the beginning is compared, so bytes after the ETX do not
        // matter.
        QVERIFY2(tare[TrafficPage::Hex].startsWith("02 57 54 03"),
                 qPrintable(tare[TrafficPage::Hex]));
        QCOMPARE(tare[TrafficPage::Direction], QStringLiteral(">>"));
        QVERIFY(rig.row("XOFF", QString()));
        QVERIFY(rig.row("weight", QString()));

        // Save writes the frames; a file that cannot be written is told, not passed over.
        QTemporaryDir directory;
        const QString saved = directory.filePath(QStringLiteral("traffic.txt"));
        // The folder named missing is never created, so opening this file fails whatever rights
        // the test runs with.
        const QString unwritable = directory.filePath(QStringLiteral("missing/traffic.txt"));
        OperatorScript &script = rig.operatorScript.script;
        // The answers to the two file questions in order: the first Save gets the writable path,
        // the second the other.
        script.files = {saved, unwritable};
        const qsizetype toldBefore = script.told.size();
        auto *save = rig.dialog.trafficPage()->findChild<QPushButton *>("trafficSaveButton");
        save->click();
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("T (one-touch tare)") && text.contains("02 57 54 03"),
                 text.constData());
        // A save that works says nothing; only the failed one below adds a message.
        QCOMPARE(script.told.size(), toldBefore);
        save->click();
        QCOMPARE(script.told.size(), toldBefore + 1);
        QVERIFY2(script.told.last().text.startsWith(
                     QStringLiteral("The traffic could not be saved to ") + unwritable),
                 qPrintable(script.told.last().text));
        QVERIFY(!QFile::exists(unwritable));

        // Pause holds the view; Clear empties it.
        rig.dialog.trafficPage()->findChild<QPushButton *>("trafficPauseButton")->click();
        // The board is still sending, so without the pause new rows could appear within the 300
        // ms. Clear is also pressed while paused, so that no frame can slip in before the rows are
        // counted.
        const int shown = rig.rows().size();
        QTest::qWait(300);
        QCOMPARE(rig.rows().size(), shown);
        rig.dialog.trafficPage()->findChild<QPushButton *>("trafficClearButton")->click();
        QCOMPARE(rig.rows().size(), 0);
    }

    void trafficMasksAChecksumFrame() {
        // Board and program must agree on the family, so the AD-Type is chosen to match before the
        // start.
        Rig rig(Family::Quavin);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.dialog.adTypeButton(AD_TYPE_QUAVIN)->click();
        QVERIFY(rig.startScale());
        rig.dialog.authorityPage()->checksumField()->setText(QStringLiteral("89ABCDEF"));
        rig.dialog.authorityPage()->findChild<QPushButton *>("writeChecksumButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.row("write command", "* (checksum number)"), kWait);
        const QStringList frame = *rig.row("write command", "* (checksum number)");
        QCOMPARE(frame[TrafficPage::Payload], QStringLiteral("********"));
        // Searches every cell of every row, not just the command's own, so an echo or an answer
        // would be caught too. The hex text is the ASCII of 89AB, the first four digits, since the
        // Hex column would give the number away just as well.
        for (const QStringList &columns : rig.rows()) {
            for (const QString &text : columns) {
                QVERIFY(!text.contains(QStringLiteral("89ABCDEF")));
                QVERIFY(!text.contains(QStringLiteral("38 39 41 42")));
            }
        }
        // Lets the command finish before the Rig is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.authorityCommands().busy(), kWait);
    }

    void statisticsCountADroppedFrame() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // Weight frames have their check byte tested only with this setting on, so it has to be in
        // the file before the start.
        rig.session.writeSettings(QStringLiteral("com_port=") + rig.session.linkPath() +
                                  QStringLiteral("\nWeightCheck=on"));
        QVERIFY(rig.startScale());
        rig.session.command(QStringLiteral("badbcc on"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.row("weight", "dropped: check byte"), kWait);
        // Brings the counters up to date now, so the text read next includes the dropped frame
        // already seen in the list.
        rig.dialog.trafficPage()->refreshCounters();
        const QString counters = rig.dialog.trafficPage()->countersText();
        // The comma ends the number, so only a count of exactly zero is refused. The next check is
        // needed as well: if the counter were missing from the text, this one would pass.
        QVERIFY2(!counters.contains(QStringLiteral("check byte 0,")), qPrintable(counters));
        QVERIFY2(counters.contains(QStringLiteral("Dropped: check byte ")), qPrintable(counters));
    }
};

QTEST_MAIN(LineToolsTest)
#include "line_tools_test.moc"
