// The main dialog's widgets on the offscreen platform: geometry from dialog units, the
// resource texts, the tab sheet, the live display from a virtual board, the Main page's key
// pad, the About page and box, the help viewer; the board family and the tabs however they
// are chosen (mouse, keyboard, a screen reader's actions), the pop-up boxes' place, and texts
// that must show whole.
#include "ui/main_dialog.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

#include "core/app_state.h"
#include "pondus.h"
#include "support/board_session.h"
#include "support/core_rig.h"
#include "support/dialog_start.h"
#include "support/scripted_qt_operator.h"
#include "ui/resource_fonts.h"

using namespace demojol;
using demojol::test::BoardSession;
using demojol::test::ScriptedQtOperator;
using Flag = DisplayInterface::Flag;
using Phase = MainDialogCore::ScalePhase;

namespace {

// Upper limit in milliseconds for the waits. The QTRY macros and waitForPhase return as soon as
// their condition holds, so a generous limit costs time only when a test fails.
constexpr int kWait = 20000;

// The dialog of one test, shown, with a board behind it.
struct Rig {
    // The session must be built with the family the test needs, since the virtual board starts
    // before the dialog. The dialog's own family choice is separate: it starts at Zantor, so tests
    // with another board also choose that family in the dialog.
    explicit Rig(pondus::board::Family family = pondus::board::Family::Zantor) : session(family) {
        dialog.show();
    }

    // The lookup is by object name through the whole widget tree and gives null when the name is
    // unknown, so the names are part of what these tests fix.
    QPushButton *button(const char *name) const {
        return dialog.findChild<QPushButton *>(QLatin1String(name));
    }
    QLabel *label(const char *name) const {
        return dialog.findChild<QLabel *>(QLatin1String(name));
    }
    QLineEdit *entry() const { return dialog.findChild<QLineEdit *>(QStringLiteral("tareEntry")); }
    // A failed QVERIFY2 returns from this helper, not from the test that called it. The failure is
    // still recorded with the button's name, and the null pointer is not clicked.
    void click(const char *name) const {
        QPushButton *pushButton = button(name);
        QVERIFY2(pushButton, name);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    }
    // The index is the tab's position in the row, not the page's dialog id. The click goes to the
    // centre of the tab's rectangle, so it takes the tab bar's own mouse handling instead of
    // setCurrentIndex.
    void clickTab(int index) const {
        QTabBar *tabs = dialog.tabSheet()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    // A read-only view for the checks. Tests that prepare answers or hooks write to
    // operatorScript.script directly.
    const test::OperatorScript &script() const { return operatorScript.script; }

    // The order of these members matters. The dialog refers to state and operatorScript, so it is
    // declared last: it is built after them and destroyed before them, while the board's session
    // outlives all three.
    BoardSession session;
    AppState state;
    ScriptedQtOperator operatorScript;
    MainDialog dialog{state, &operatorScript};
};

// The smallest rectangle around the pixels of image that are ink; null when there are none.
QRect inkBounds(const QImage &image, const std::function<bool(QRgb)> &isInk) {
    // The default QRect is null, and uniting a null rectangle with another gives the other one
    // unchanged. Ink at (3,4) and (7,5), for example, gives a rectangle at (3,4) of 5 x 2 pixels.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The digits of the displays are light green on dark glass (the window's grey at its corners).
bool displayInk(QRgb pixel) {
    // The distance between green and red is what separates digits from the background. A light
    // grey of 192,192,192 passes the first test but has a difference of 0, so it does not count as
    // ink.
    return qGreen(pixel) > 120 && qGreen(pixel) - qRed(pixel) > 50;
}

// A button's caption is dark on a light face; its edge is a lighter grey.
bool captionInk(QRgb pixel) {
    // Black gives a grey value of 0 and counts, while a light edge of, say, 160 does not. Without
    // that gap the button's border would be taken for text that touches the sides.
    return qGray(pixel) < 90;
}

// Runs a screen reader's action (press, toggle) on a widget, as the accessibility bus does.
void accessibleAction(QWidget *widget, const QString &action, int child = -1) {
    // With child at -1 the action goes to the widget itself. A tab bar has its tabs as accessible
    // children, so there child is the tab's position. As in click(), a failed check leaves this
    // helper only, with the failure recorded.
    QAccessibleInterface *target = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(target);
    if (child >= 0) target = target->child(child);
    QVERIFY(target && target->actionInterface());
    target->actionInterface()->doAction(action);
}

// Missing folders are made first, and an existing file is truncated by the open. A short write
// gives false. The file is closed when the function returns, so the caller can have it read at
// once.
bool writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace

// Each private slot is one test, run by Qt Test in the order of declaration, and those that need
// the dialog build a Rig of their own. A slot ending in _data supplies the rows for the slot of
// the same name. initTestCase runs once before them all, and cleanup after each.
class MainDialogTest : public QObject {
    Q_OBJECT

    static bool waitForPhase(Rig &rig, Phase phase) {
        // Polls the core's phase while qWait keeps the event loop running, without which timers
        // and queued events would stand still. The phase is tested before the clock, so one
        // already reached returns true without waiting. The result must be checked by the caller,
        // as a timeout only returns false.
        QElapsedTimer clock;
        clock.start();
        while (rig.dialog.core().phase() != phase) {
            if (clock.elapsed() > kWait) return false;
            QTest::qWait(20);
        }
        return true;
    }

  private slots:
    // Must come before the first dialog, because dialog units, and so the positions and sizes
    // checked below, are worked out from the font in use.
    void initTestCase() { useProgramFonts(); }

    void geometryInDialogUnitsOfTheResourceFonts() {
        Rig rig;
        // Checked first because a substituted font would shift the geometry below. QFontInfo
        // reports the font really used, where the widget's font() would only repeat the one asked
        // for.
        QCOMPARE(QFontInfo(rig.dialog.font()).family(), QStringLiteral("Liberation Sans"));
        // A dialog unit is a quarter of the base width across and an eighth of the base height
        // down. With a base of 6 x 13, the dialog's 476 units of width become 476 * 6 / 4 = 714
        // pixels.
        const DialogUnits units(rig.dialog.font());
        // The base units of MS Sans Serif 8, 6 x 13 pixels, and of the System font, 8 x 16.
        QCOMPARE(units.size(4, 8), QSize(6, 13));
        QCOMPARE(DialogUnits(rig.dialog.mainPage()->font()).size(4, 8), QSize(8, 16));
        QCOMPARE(rig.dialog.size(), units.size(476, 329));
        QCOMPARE(rig.dialog.startButton()->geometry(), units.rect(411, 221, 58, 44));
        QCOMPARE(rig.button("exitButton")->geometry(), units.rect(411, 271, 58, 23));
        QCOMPARE(rig.dialog.tabSheet()->geometry(), units.rect(4, 64, 402, 170));
        QCOMPARE(rig.label("weightDisplay")->geometry(), units.rect(100, 23, 92, 34));
        QCOMPARE(rig.label("statusLine")->geometry(), units.rect(0, 316, 476, 13));
        QCOMPARE(rig.dialog.adTypeButton(AD_TYPE_ORVEL)->geometry(), units.rect(405, 45, 54, 10));

        // The pages have the System font's units.
        const DialogUnits pageUnits(rig.dialog.mainPage()->font());
        // With a base of 8 x 16 a unit is two pixels both ways, so this button stands at (158,0)
        // and measures 100 x 48 pixels. Using the dialog's units here would give a smaller
        // rectangle.
        QCOMPARE(rig.button("reZeroButton")->geometry(), pageUnits.rect(79, 0, 50, 24));
        QCOMPARE(rig.button("key5")->geometry(), pageUnits.rect(201, 43, 24, 19));
        QCOMPARE(rig.button("keyBack")->geometry(), pageUnits.rect(227, 83, 24, 19));
        QCOMPARE(rig.entry()->geometry(), pageUnits.rect(175, 7, 77, 14));
        QCOMPARE(rig.dialog.findChild<QPushButton *>("helpButton")->geometry(),
                 pageUnits.rect(117, 82, 50, 36));
        QCOMPARE(rig.dialog.specPage()->bitsField()->geometry(), pageUnits.rect(58, 7, 55, 18));
        QCOMPARE(rig.button("specNextButton")->geometry(), pageUnits.rect(58, 29, 50, 14));
        QCOMPARE(rig.button("readFromFileButton")->geometry(), pageUnits.rect(183, 26, 50, 19));
        QCOMPARE(rig.button("readSpanButton")->geometry(), pageUnits.rect(244, 7, 50, 27));
        QCOMPARE(rig.button("fullAdjustButton")->geometry(), pageUnits.rect(145, 75, 44, 20));
        QCOMPARE(rig.dialog.calibrationPage()->field(CalibrationPage::Field::E1)->geometry(),
                 pageUnits.rect(128, 37, 48, 14));
        // Every page fits the area below the tabs.
        for (int i = 0; i < rig.dialog.tabSheet()->pageCount(); ++i) {
            const QWidget *page = rig.dialog.tabSheet()->page(i);
            // childrenRect leaves out children that were hidden explicitly, but still counts those
            // that are invisible merely because their page is not the current one. The five pages
            // behind the first can therefore be measured without switching to them.
            const QRect used = page->childrenRect();
            if (used.isNull()) continue;  // a page whose controls come later
            QVERIFY2(QRect(QPoint(0, 0), page->size()).contains(used),
                     qPrintable(page->objectName()));
        }
        // What the dialog adds beside the resource's controls stays clear of the pages.
        for (const char *name : {"stableWeightFrame", "stableWeight", "stableMark"}) {
            const QWidget *control = rig.dialog.findChild<QWidget *>(QLatin1String(name));
            QVERIFY2(control, name);
            QVERIFY2(!control->geometry().intersects(rig.dialog.tabSheet()->geometry()), name);
        }
        // The displays' font has Arial's 48-pixel cell.
        const int cell = fontCellHeight(rig.label("weightDisplay")->font());
        // The cell may fall short of 48 pixels by up to 4, since a scalable font does not hit an
        // exact cell height, but it must not exceed it.
        QVERIFY2(cell <= 48 && cell >= 44, qPrintable(QString::number(cell)));
    }

    void resourceTextsAtStart() {
        Rig rig;
        QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("DemoJol"));
        QVERIFY(!rig.dialog.windowIcon().isNull());
        QCOMPARE(rig.label("tareCaption")->text(), QStringLiteral("TARE g"));
        QCOMPARE(rig.label("weightCaption")->text(), QStringLiteral("WEIGHT  g"));
        // The displays start empty, not at "0.000", so that nothing looks like a reading before a
        // scale has been started.
        QCOMPARE(rig.dialog.weightDisplayText(), QString());
        QCOMPARE(rig.dialog.tareDisplayText(), QString());
        // Before Start the lamps and the message area say nothing; a lamp's accessible name
        // is its lit word, and its tooltip says which flag it shows.
        const QStringList meanings = {"Zero",        "Range",        "Stable", "Span switch",
                                      "Preset tare", "Digital tare", "Net"};
        for (Flag flag : {Flag::Zero, Flag::Range, Flag::Stable, Flag::Span, Flag::PresetTare,
                          Flag::DigitalTare, Flag::Net}) {
            QCOMPARE(rig.dialog.flagDisplayText(flag), QString());
            // The lamps' object names are built from the enumeration as well: flag0 to flag6. That
            // is why other tests find the Stable lamp under "flag2".
            QLabel *lamp = rig.label(qPrintable(QStringLiteral("flag%1").arg(int(flag))));
            QVERIFY(lamp->toolTip().startsWith(meanings[int(flag)] + ':'));
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(lamp);
            // The accessible name is empty like the lamp's text, so a screen reader does not
            // announce a lamp that is out.
            QCOMPARE(reader->text(QAccessible::Name), QString());
        }
        // Lighting the lamp has to change its accessible name too, and clearing it has to empty
        // the name again. The lamp is put out afterwards so that the rest of the test sees the
        // start state.
        rig.dialog.setFlag(Flag::Stable, QStringLiteral("STABLE"));
        QCOMPARE(QAccessible::queryAccessibleInterface(rig.label("flag2"))->text(QAccessible::Name),
                 QStringLiteral("STABLE"));
        rig.dialog.setFlag(Flag::Stable, QString());
        QCOMPARE(rig.dialog.messageAreaText(), QString());
        QCOMPARE(rig.dialog.statusLine(), QString());
        QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
        QCOMPARE(rig.button("exitButton")->text(), QStringLiteral("Exit"));
        const QStringList families = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};
        // The loop index is the adType value itself, so this also fixes which number belongs to
        // which family. A reordering would make the dialog hand the driver another family than the
        // one named on the button.
        for (int adType = 0; adType < 5; ++adType) {
            QCOMPARE(rig.dialog.adTypeButton(adType)->text(), families[adType]);
        }
        QVERIFY(rig.dialog.adTypeButton(AD_TYPE_ZANTOR)->isChecked());
        QVERIFY(!rig.dialog.waitBox()->isVisible());
        QVERIFY(!rig.dialog.zeroInitBox()->isVisible());
        QCOMPARE(rig.dialog.waitBox()->text(), QStringLiteral("Please wait...."));
        QCOMPARE(rig.dialog.zeroInitBox()->text(),
                 QStringLiteral("Please remove the item on the plate...\nif you choose 'Boot Scale "
                                "Anyway',\nthe scale maybe out of work!"));
        // The Orvel buttons are part of the page, but hidden.
        for (const char *name :
             {"orvelStartButton", "orvelSwitchButton", "orvelRegModeButton", "orvelStopButton",
              "orvelPackModeButton", "orvelReadStatusButton"}) {
            // The existence check comes first: a button that had been removed or renamed should
            // fail here and not pass as hidden.
            QVERIFY2(rig.button(name) && !rig.button(name)->isVisible(), name);
        }
        // The Main page is the current one, so a plain isVisible is meaningful here, and this
        // button shows that the hidden ones above are hidden by themselves and not with their
        // page.
        QVERIFY(rig.button("getAdVersionButton")->isVisible());
        // Restoring the factory block and the span adjustments by button are never offered.
        QVERIFY(!rig.button("factoryDefaultButton")->isVisibleTo(rig.dialog.specPage()));
        // Being disabled matters beyond being hidden, since a disabled button also ignores a
        // click() made by the program.
        QVERIFY(!rig.button("factoryDefaultButton")->isEnabled());
        QVERIFY(!rig.button("calibrationButton")->isVisibleTo(rig.dialog.calibrationPage()));
        // This page is not the current one, so isVisible would be false for all its controls.
        // isVisibleTo asks whether the control would show if its page did, which tells a hidden
        // button from one on a page in the background.
        QVERIFY(rig.button("setSpanButton")->isVisibleTo(rig.dialog.calibrationPage()));
        for (const char *name : {"e1Field", "e2Field", "fullWeightField", "secondWeightField",
                                 "calibrateWeightField"}) {
            QCOMPARE(rig.dialog.findChild<QLineEdit *>(name)->text(), QStringLiteral("0"));
        }
    }

    void adTypeButtonsChooseTheFamily() {
        Rig rig;
        // Stands for a SPEC block already read from a Zantor board. Without it the check for
        // kNoSpecBlock below could pass with nothing having been reset.
        rig.state.specBlockFamily = AD_TYPE_ZANTOR;  // as after a read
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_SIVRA), Qt::LeftButton);
        QCOMPARE(rig.state.adType.load(), AD_TYPE_SIVRA);
        // A block belongs to the family it was read from. After a change of family it must count
        // as not read, or the SPEC page would treat one family's block as another's.
        QCOMPARE(rig.state.specBlockFamily.load(), kNoSpecBlock);
        // The family buttons exclude one another, so checking Sivra has to release the button that
        // was checked at start.
        QVERIFY(!rig.dialog.adTypeButton(AD_TYPE_ZANTOR)->isChecked());
    }

    // An Orvel board answers none of the reads: their buttons are disabled and say why.
    void readsAnOrvelBoardDoesNotAnswerAreDisabled() {
        Rig rig;
        // The same list serves both halves: disabled with a reason for Orvel, enabled with no
        // tooltip for Sivra. No board is needed, as choosing a family already sets the buttons.
        const char *reads[] = {"specReadButton", "readSpanButton", "getAdVersionButton"};
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_ORVEL), Qt::LeftButton);
        for (const char *name : reads) {
            QVERIFY2(!rig.button(name)->isEnabled(), name);
            QCOMPARE(rig.button(name)->toolTip(), QString::fromLatin1(kNoReadsText));
        }
        // Asked for all the same (a program, a shortcut), the page says so at once.
        rig.dialog.core().specPage().readSpec();
        // readSpec was called on the core, past the disabled button, so the refusal has to come
        // from the page as well. Comparing the whole list shows that it is said once and that
        // nothing else is said.
        QCOMPARE(rig.script().toldTexts(), QStringList{QString::fromLatin1(kNoReadsText)});
        // Going back to a family that answers must enable the buttons and also clear the tooltip.
        // A leftover reason would contradict a working button.
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_SIVRA), Qt::LeftButton);
        for (const char *name : reads) {
            QVERIFY2(rig.button(name)->isEnabled(), name);
            QCOMPARE(rig.button(name)->toolTip(), QString());
        }
    }

    void tabSheetPagesAndSwitching() {
        Rig rig;
        TabSheet *sheet = rig.dialog.tabSheet();
        // The traffic monitor follows the original's five pages.
        QCOMPARE(sheet->pageCount(), 6);
        const QStringList titles = {"Main", "SPEC", "Calibration", "Authority", "About", "Traffic"};
        // Ids by position, parallel to the titles. They do not follow the order of the tabs and
        // the last one is 0, so an id cannot be used as an index or the other way round.
        const QList<int> ids = {134, 133, 131, 143, 132, 0};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(sheet->tabBar()->tabText(i), titles[i]);
            QCOMPARE(sheet->dialogId(i), ids[i]);
            // Page 0 is the one shown at the start, and the other five must be hidden, as the
            // pages share the same area below the tabs.
            QCOMPARE(sheet->page(i)->isVisible(), i == 0);
        }
        QCOMPARE(sheet->page(0), rig.dialog.mainPage());
        QCOMPARE(sheet->page(4), rig.dialog.aboutPage());

        rig.clickTab(4);
        QCOMPARE(sheet->currentPage(), 4);
        QVERIFY(rig.dialog.aboutPage()->isVisible());
        QVERIFY(!rig.dialog.mainPage()->isVisible());
        rig.clickTab(4);  // the shown tab again: nothing changes
        QCOMPARE(sheet->currentPage(), 4);
        QVERIFY(rig.dialog.aboutPage()->isVisible());
        // Only the mouse changes pages; the wheel does not move the tabs.
        QWheelEvent wheel(QPointF(5, 5), sheet->tabBar()->mapToGlobal(QPointF(5, 5)), {},
                          QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(sheet->tabBar(), &wheel);
        QCOMPARE(sheet->tabBar()->currentIndex(), 4);
        rig.clickTab(1);
        QCOMPARE(sheet->currentPage(), 1);
        QVERIFY(!rig.dialog.aboutPage()->isVisible());
        QVERIFY(sheet->page(1)->isVisible());
    }

    // A screen reader's actions, the arrow keys and the program check a family button without
    // a click: the checked button is still the driver's family.
    void adTypeFollowsTheCheckedButtonHoweverItMoves() {
        Rig rig;
        rig.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        // Compares all five buttons with the driver's value, so it fails both when the wrong
        // button is checked and when a second one stays checked beside the right one.
        const auto checkedFamilyIsTheDrivers = [&rig] {
            for (int adType = 0; adType < 5; ++adType) {
                if (rig.dialog.adTypeButton(adType)->isChecked() != (adType == rig.state.adType))
                    return false;
            }
            return true;
        };

        // Set again before the change, so that the reset to kNoSpecBlock is seen to come from the
        // toggle and not from an earlier state.
        rig.state.specBlockFamily = AD_TYPE_ZANTOR;
        accessibleAction(rig.dialog.adTypeButton(AD_TYPE_TELVO),
                         QAccessibleActionInterface::toggleAction());
        QCOMPARE(rig.state.adType.load(), AD_TYPE_TELVO);
        QCOMPARE(rig.state.specBlockFamily.load(), kNoSpecBlock);
        QVERIFY(checkedFamilyIsTheDrivers());

        accessibleAction(rig.dialog.adTypeButton(AD_TYPE_QUAVIN),
                         QAccessibleActionInterface::pressAction());
        // Qt answers the press action with an animated click that ends on a timer, so the family
        // is polled here, while the toggle action above took effect before it returned.
        QTRY_COMPARE_WITH_TIMEOUT(rig.state.adType.load(), AD_TYPE_QUAVIN, kWait);
        QVERIFY(checkedFamilyIsTheDrivers());

        QRadioButton *quavin = rig.dialog.adTypeButton(AD_TYPE_QUAVIN);
        // The key must go to a button that has the focus, and focus may arrive through the event
        // loop, hence the wait before the key is sent.
        quavin->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(quavin->hasFocus(), kWait);
        // In a group of radio buttons an arrow key moves the focus and checks the neighbour in one
        // step. Sivra is number 3, directly before Quavin at 4, so one press upwards reaches it.
        QTest::keyClick(quavin, Qt::Key_Up);
        QVERIFY(rig.dialog.adTypeButton(AD_TYPE_SIVRA)->isChecked());
        QCOMPARE(rig.state.adType.load(), AD_TYPE_SIVRA);
        QVERIFY(checkedFamilyIsTheDrivers());

        // A change made by the program emits toggled but no clicked signal, so a dialog that
        // listened to clicks alone would leave the driver on Sivra.
        rig.dialog.adTypeButton(AD_TYPE_ORVEL)->setChecked(true);
        QCOMPARE(rig.state.adType.load(), AD_TYPE_ORVEL);
        QVERIFY(checkedFamilyIsTheDrivers());

        // A click on the checked button is still a choice: the SPEC page asks for a read.
        rig.state.specBlockFamily = AD_TYPE_ORVEL;
        // The opposite case: the button is checked already, so nothing toggles and only clicked is
        // emitted. The block must be dropped on that signal too, which is why neither signal alone
        // is enough.
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_ORVEL), Qt::LeftButton);
        QCOMPARE(rig.state.specBlockFamily.load(), kNoSpecBlock);
        QVERIFY(checkedFamilyIsTheDrivers());
    }

    // The driver itself follows: a Telvo board chosen by a screen reader is read.
    void aFamilyToggledByAScreenReaderReachesTheDriver() {
        Rig rig(pondus::board::Family::Telvo);
        // Checked before anything is started, so that a board that did not come up is reported
        // with its own error and not as a timeout much later.
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // The dialog starts with Zantor chosen while the board is a Telvo. The weight below can
        // therefore be read only if the toggle reached the driver.
        accessibleAction(rig.dialog.adTypeButton(AD_TYPE_TELVO),
                         QAccessibleActionInterface::toggleAction());
        QVERIFY(test::startAndSettle(rig.dialog, kWait));
        rig.session.command("load 1.250");
        // Looks for the digits and not for the whole text, so the number of decimals the display
        // shows does not matter here.
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.weightDisplayText().contains(QLatin1String("1.25")),
                                 kWait);
    }

    // However a tab becomes the current one, its page is the one shown.
    void tabRowAndPageAgreeHoweverTheTabMoves() {
        Rig rig;
        rig.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        TabSheet *sheet = rig.dialog.tabSheet();
        QTabBar *tabs = sheet->tabBar();
        // Gives the index of the single visible page, -1 when there is none and -2 when two or
        // more are visible. Asking the pages themselves catches a sheet whose currentPage is right
        // but whose widgets are not.
        const auto shownPage = [sheet] {
            int shown = -1;
            for (int i = 0; i < sheet->pageCount(); ++i) {
                if (!sheet->page(i)->isVisible()) continue;
                if (shown >= 0) return -2;  // two pages at once
                shown = i;
            }
            return shown;
        };

        // The tab bar's accessible child 2 is its third tab. After the press the row, the visible
        // page and currentPage must agree, which is why all three are compared.
        accessibleAction(tabs, QAccessibleActionInterface::pressAction(), 2);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(shownPage(), 2);
        QCOMPARE(sheet->currentPage(), 2);

        tabs->setCurrentIndex(4);
        QCOMPARE(shownPage(), 4);
        QCOMPARE(sheet->currentPage(), 4);

        // Ctrl+Tab and Ctrl+Shift+Tab, round the ends of the row: from a control on the page,
        // which the keyboard leaves for the new page, and from one outside the sheet.
        QWidget *help = rig.button("helpButton");
        // The help button is on the About page, index 4, which the line above made current. On a
        // hidden page it could not take the focus.
        help->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(help->hasFocus(), kWait);
        // From tab 4 this goes to 5, the last one.
        QTest::keyClick(help, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 5);
        QCOMPARE(shownPage(), 5);
        // The old page is hidden by the switch and the focused control with it. The focus has to
        // land inside the sheet, or the next key press would go nowhere useful.
        QVERIFY(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
        rig.dialog.startButton()->setFocus(Qt::OtherFocusReason);
        // From the last tab the step forward wraps from 5 to 0, and the Start button lies outside
        // the sheet, so the dialog itself has to handle the shortcut.
        QTest::keyClick(rig.dialog.startButton(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(shownPage(), 0);
        // With Shift held, Qt names the key Key_Backtab, not Key_Tab, so the backward step needs
        // its own case. From 0 it wraps to 5.
        QTest::keyClick(rig.dialog.startButton(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs->currentIndex(), 5);
        QCOMPARE(shownPage(), 5);

        // The arrow keys on the tab row, which takes the keyboard focus.
        QVERIFY(tabs->focusPolicy() & Qt::TabFocus);
        // An arrow key moves the tabs when the row itself has the focus. From 5 one step left
        // gives 4.
        tabs->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(tabs->hasFocus(), kWait);
        QTest::keyClick(tabs, Qt::Key_Left);
        QCOMPARE(tabs->currentIndex(), 4);
        QCOMPARE(shownPage(), 4);
        QCOMPARE(sheet->currentPage(), 4);
    }

    // Centred pop-ups: on the dialog's centre and inside it, at the size they are shown in.
    void theBoxesAreCentredOnTheDialog() {
        Rig rig;
        // The casts bring two different box classes to their common base, which the initializer
        // list needs in order to have one element type.
        for (ModelessBox *box : {static_cast<ModelessBox *>(rig.dialog.zeroInitBox()),
                                 static_cast<ModelessBox *>(rig.dialog.waitBox())}) {
            // The box is shown before it is measured, because its final size, and so its centre,
            // is settled when it appears.
            box->setBoxVisible(true);
            QVERIFY(box->isVisible());
            const QRect dialog = rig.dialog.frameGeometry();
            // One pixel of difference is allowed on each axis: QRect::center rounds to whole
            // pixels, so a box of even width cannot sit exactly on the centre of a window of odd
            // width.
            const QPoint offset = box->frameGeometry().center() - dialog.center();
            QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                     qPrintable(QStringLiteral("%1 is %2,%3 off the centre")
                                    .arg(box->objectName())
                                    .arg(offset.x())
                                    .arg(offset.y())));
            // Being centred is not enough, since a box larger than the dialog would be centred and
            // still stick out.
            QVERIFY(dialog.contains(box->frameGeometry()));
            box->setBoxVisible(false);
        }
    }

    // The lamps and the displays paint their own state: a lit lamp is amber, an unlit one
    // not; a display of a vanished scale gets its red rim, and loses it with the scale's return.
    void lampsAndDisplaysPaintTheirState() {
        Rig rig;
        // Renders the widget and counts the matching pixels, a match adding 1 and a miss 0.
        // Working on the picture checks what is really painted, not just the state the widget
        // holds.
        const auto count = [](QWidget *widget, const std::function<bool(QRgb)> &match) {
            const QImage image = widget->grab().toImage();
            int found = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) found += match(image.pixel(x, y));
            }
            return found;
        };
        // The limit on blue keeps white and light grey out, as both have high red and green as
        // well.
        const auto amber = [](QRgb p) {
            return qRed(p) > 200 && qGreen(p) > 160 && qBlue(p) < 120;
        };
        // The limit on green keeps amber out, so the two colours cannot be mistaken for each
        // other.
        const auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90; };

        QLabel *stable = rig.label("flag2");
        QVERIFY(stable);
        rig.dialog.setFlag(DisplayInterface::Flag::Stable, QStringLiteral("STABLE"));
        // More than half the area must be amber, so the lamp's face has to be filled. Amber
        // lettering on a dark lamp would not reach that count.
        QVERIFY(count(stable, amber) > stable->width() * stable->height() / 2);
        rig.dialog.setFlag(DisplayInterface::Flag::Stable, QString());
        QCOMPARE(count(stable, amber), 0);

        // The dialog hands out its link display as const. The cast lets the test set the stale
        // state directly, without starting a scale and waiting for its line to fail.
        auto &link = const_cast<LinkDisplay &>(rig.dialog.linkDisplay());
        QLabel *weight = rig.label("weightDisplay");
        // The starting count has to be 0, or red from elsewhere in the display could pass for the
        // rim below.
        QCOMPARE(count(weight, red), 0);
        link.setReadingStale(true, QStringLiteral("stopped"));
        // A line one pixel thick along a single edge gives at most the widget's width in pixels.
        // More than that means the rim covers more than one such edge.
        QVERIFY(count(weight, red) > weight->width());  // the rim, all round
        link.setReadingStale(false, QString());
        QCOMPARE(count(weight, red), 0);
    }

    // Seven-digit counts and a long stable weight are shown whole; a weight keeps the
    // displays' large digits.
    void displaysShowLongTextsWhole() {
        Rig rig;
        const auto inkOf = [&rig](const char *name) {
            return inkBounds(rig.label(name)->grab().toImage(), displayInk);
        };
        // Keeps three pixels free at both sides. For a display 138 pixels wide the ink must lie
        // within columns 3 to 134, leaving 0 to 2 and 135 to 137 empty. Clipped digits would run
        // into those columns, and a null rectangle means nothing was drawn.
        const auto whole = [&rig](const char *name, const QRect &ink) {
            const QSize size = rig.label(name)->size();
            return !ink.isNull() && ink.left() > 2 && ink.right() < size.width() - 3;
        };
        rig.dialog.showWeightAndTare(QStringLiteral("1.250"), QStringLiteral("0.000"));
        // The height of ordinary digits, kept as the measure for the comparison with the
        // seven-digit count further down.
        const int weightHeight = inkOf("weightDisplay").height();

        rig.dialog.showWeightAndTare(QStringLiteral("1234567"), QStringLiteral("-1234567"));
        for (const char *name : {"weightDisplay", "tareDisplay"}) {
            QVERIFY2(whole(name, inkOf(name)), name);
        }
        // The long count fits because its digits are drawn smaller. Together with the check above,
        // this shows that the text was shrunk and not cut.
        QVERIFY(inkOf("weightDisplay").height() < weightHeight);

        // Cleared to zero first, so the fields not set here are defined when the monitor reads the
        // record.
        ScaleData record{};
        std::strcpy(record.weight, "-123.456");
        record.stable = 1;
        // The reading is handed straight to the monitor, so this text can be checked without a
        // board that produces it.
        rig.dialog.core().linkMonitor().onReading(record, false);
        QCOMPARE(rig.dialog.linkDisplay().stableWeightText(), QStringLiteral("-123.456"));
        QVERIFY(whole("stableWeight", inkOf("stableWeight")));
    }

    // A long port name keeps both ends on the status line and shows whole as a tooltip.
    void linkStateShortensLongPortNamesInTheMiddle() {
        Rig rig;
        const QString port =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // Setting the port is enough to bring up the "not open" state, so no port of this name has
        // to exist.
        rig.dialog.core().linkMonitor().setConfiguredPort(port);
        QLabel *link = rig.label("linkState");
        const QString shown = link->text();
        // The start shows that it is a device path, and the end carries the part that tells ports
        // apart together with the state. U+2026 is the ellipsis that stands for the part left out
        // between them.
        QVERIFY2(shown.startsWith(QLatin1String("/dev/")) &&
                     shown.endsWith(QLatin1String("port0: not open")) &&
                     shown.contains(QChar(0x2026)),
                 qPrintable(shown));
        // Measured with the label's own font against the room left after its indent. Text that was
        // shortened but still too wide would be cut off at the edge.
        QVERIFY(QFontMetrics(link->font()).horizontalAdvance(shown) <=
                link->contentsRect().width() - link->indent());
        QCOMPARE(link->toolTip(), port + QStringLiteral(": not open"));

        // A short name goes back to the full text, and the tooltip must be cleared with it, or it
        // would still show the previous port.
        rig.dialog.core().linkMonitor().setConfiguredPort(QStringLiteral("/dev/ttyS0"));
        QCOMPARE(link->text(), QStringLiteral("/dev/ttyS0: not open"));
        QCOMPARE(link->toolTip(), QString());
    }

    // The Calibration page's captions share the page's font and show whole.
    void calibrationCaptionsInOneFontAndWhole() {
        Rig rig;
        // The page has to be the current one, because isVisible is used below to choose the
        // buttons to measure.
        rig.clickTab(2);
        CalibrationPage *page = rig.dialog.calibrationPage();
        // Taken from the font really in use, so a caption that fell back to another size is
        // noticed even when the requested fonts are equal.
        const int pixelSize = QFontInfo(page->font()).pixelSize();
        int shown = 0;
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            if (!button->isVisible()) continue;
            ++shown;
            QCOMPARE(QFontInfo(button->font()).pixelSize(), pixelSize);
            const QRect ink = inkBounds(button->grab().toImage(), captionInk);
            // Three pixels must stay free on all sides. On a button 88 pixels wide the last column
            // is 87, so ink may reach column 84. Captions that touch the border are taken to be
            // clipped.
            QVERIFY2(!ink.isNull() && ink.left() >= 3 && ink.right() <= button->width() - 4 &&
                         ink.top() >= 3 && ink.bottom() <= button->height() - 4,
                     qPrintable(button->text()));
        }
        // The count guards the loop: with no visible button, all the checks above would pass
        // without having looked at anything.
        QCOMPARE(shown, 12);
    }

    void tabSheetTakesSixteenPages() {
        TabSheet sheet;
        QList<QWidget *> pages;
        for (int i = 0; i < TabSheet::kMaxPages; ++i) {
            pages.append(new QWidget);
            // Every page up to the limit must be accepted. The id is just a number distinct from
            // the index here.
            QVERIFY(sheet.insertPage(QString::number(i), pages.last(), 200 + i));
        }
        QWidget extra;
        // The sheet is full with 16 pages, so the next one is refused by the return value, which
        // callers have to check.
        QVERIFY(!sheet.insertPage(QStringLiteral("17"), &extra, 300));
        sheet.resize(400, 300);
        sheet.createPages();
        QCOMPARE(sheet.tabBar()->count(), 16);
        // Pages become children of the sheet, so Qt deletes those made with new above along with
        // it.
        QCOMPARE(pages[15]->parentWidget(), &sheet);
    }

    void aboutPageTexts() {
        Rig rig;
        AboutPage *page = rig.dialog.aboutPage();
        // The program and the driver carry separate version texts in separate labels, and neither
        // is the version shown in the About box, which has a test of its own.
        QCOMPARE(page->findChild<QLabel *>("programVersionLabel")->text(),
                 QStringLiteral("Zantor-Jol Demo v1.7"));
        QCOMPARE(page->findChild<QLabel *>("driverVersionLabel")->text(),
                 QStringLiteral("Zantor DLL v3.3"));
        QVERIFY(!page->findChild<QLabel *>("creditLabel")->text().isEmpty());
        const QPixmap picture = page->findChild<QLabel *>("aboutPicture")->pixmap();
        QCOMPARE(picture.size(), QSize(300, 143));
    }

    void helpOpensTheManualBelowTheCurrentDirectory() {
        Rig rig;
        QCOMPARE(helpFilePath(QStringLiteral("/srv/scale")),
                 QStringLiteral("/srv/scale/help/Instruction.html"));
        // The viewer looks below the current directory, so the test writes its manual there and
        // needs that directory to be writable. The file is removed again further down.
        const QString manual = QDir::currentPath() + "/help/Instruction.html";
        QVERIFY(writeFile(manual,
                          "<html><head><title>Shop manual</title></head>"
                          "<body><p>Empty the platter.</p></body></html>"));
        rig.clickTab(4);
        rig.click("helpButton");
        // The viewer is a child of the About page, and finding it by name is also how its closing
        // is checked later.
        auto *viewer = rig.dialog.aboutPage()->findChild<QDialog *>(QStringLiteral("helpViewer"));
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        // Modeless: the main window takes its clicks while the manual is open.
        QVERIFY(!viewer->isModal());
        QCOMPARE(viewer->windowModality(), Qt::NonModal);
        // A click on the main window while the viewer is open. A modal viewer would block it and
        // the tab would stay at 4.
        rig.clickTab(0);
        QCOMPARE(rig.dialog.tabSheet()->tabBar()->currentIndex(), 0);
        auto *browser = viewer->findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
        QCOMPARE(browser->source(), QUrl::fromLocalFile(manual));
        QVERIFY(browser->toPlainText().contains("Empty the platter."));
        // The window's title comes from the title element of the manual, not from a fixed text.
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Shop manual"));
        // Ctrl+F searches; Enter finds the next place, from the top again past the end.
        auto *search = viewer->findChild<QLineEdit *>(QStringLiteral("helpSearch"));
        QVERIFY(!search->isVisible());
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // The key is sent to the text and not to the search field, as the field is hidden until
        // the shortcut shows it.
        QTest::keyClick(browser, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(search->isVisible() && search->hasFocus(), kWait);
        // The first round types the word and searches; the second types nothing and searches for
        // the same word again. The manual contains it once, so the second hit can come only from
        // starting over at the top.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClicks(search, round == 0 ? QStringLiteral("platter") : QString());
            QTest::keyClick(search, Qt::Key_Return);
            QCOMPARE(browser->textCursor().selectedText(), QStringLiteral("platter"));
        }
        // Adds a letter that the short manual does not contain anywhere, so the search has to fail
        // and say so.
        QTest::keyClicks(search, QStringLiteral("x"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("helpSearchResult"))->text(),
                 QStringLiteral("not found"));
        viewer->close();
        // Closing must also remove the viewer from the page, and Qt may carry out such a deletion
        // later from the event loop, so the lookup is repeated until it gives null.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.aboutPage()->findChild<QDialog *>("helpViewer"),
                                 kWait);

        // Without the file nothing opens and nothing is said.
        QVERIFY(QFile::remove(manual));
        rig.click("helpButton");
        QVERIFY(!rig.dialog.aboutPage()->findChild<QDialog *>(QStringLiteral("helpViewer")));
        QVERIFY(rig.script().told.isEmpty());
    }

    void helpViewerStandsBesideTheWindow_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("place");
        const QRect room(0, 0, 1920, 1040);
        // The window's right edge is at 100 + 700 = 800, and 800 + 760 = 1560 is still within
        // 1920. The viewer stands there, level with the window's top.
        QTest::newRow("room on the right") << QRect(100, 50, 700, 500) << QPoint(800, 50);
        // On the right 1920 - 1700 leaves 220 pixels, too few for 760. On the left there are 1000,
        // so the viewer goes to 1000 - 760 = 240.
        QTest::newRow("room on the left only") << QRect(1000, 50, 700, 500) << QPoint(240, 50);
        // With 420 pixels on the right and 500 on the left, neither side fits. The viewer is moved
        // inside the screen: 1920 - 760 = 1160 across, and 1040 - 640 = 400 down, because 700 +
        // 640 would pass the bottom.
        QTest::newRow("no room: at the right, inside the screen")
            << QRect(500, 700, 1000, 300) << QPoint(1160, 400);
    }
    void helpViewerStandsBesideTheWindow() {
        // The names must match the columns added in the _data slot, as QFETCH looks them up by
        // name while the test runs.
        QFETCH(QRect, frame);
        QFETCH(QPoint, place);
        QCOMPARE(helpViewerPlace(frame, QSize(760, 640), QRect(0, 0, 1920, 1040)), place);
    }

    void escapeKeepsTheWindowAndStartHasTheFocusAndSaysStop() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // Focus is settled once the window is active, so the check of the focused widget has to
        // wait for that.
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        // Space at launch starts the scale rather than ending the program.
        QCOMPARE(rig.dialog.focusWidget(), rig.dialog.startButton());
        QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
        // By default a QDialog closes on Escape. The key is tried from the tare entry, from a
        // button and on the dialog itself, since it can reach the dialog by way of a child that
        // does not use it.
        for (QWidget *target : {static_cast<QWidget *>(rig.entry()), static_cast<QWidget *>(rig.dialog.startButton()),
                                static_cast<QWidget *>(&rig.dialog)}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QVERIFY(rig.dialog.isVisible());
        }
        // Uses the key and not a click, which confirms that the focus checked above really starts
        // the scale.
        QTest::keyClick(rig.dialog.startButton(), Qt::Key_Space);
        QVERIFY(waitForPhase(rig, Phase::Running));
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.startButton()->text(), QStringLiteral("Stop"), kWait);
        // The same button stops the scale, and its caption has to return to "Start", as it tells
        // the operator what the next press will do.
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().phase() == Phase::Stopped, kWait);
        QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
        // Exit still closes.
        rig.click("exitButton");
        QVERIFY(!rig.dialog.isVisible());
        // The exit button still ends the dialog with the rejected result, although Escape, which
        // normally leads to the same result, is ignored.
        QCOMPARE(rig.dialog.result(), int(QDialog::Rejected));
    }

    void mainPageCommandsRunInTurnWhileTheWindowResponds() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Running));
        // Running does not mean that the worker is done. Waiting until it is idle keeps the
        // start's own commands out of the bytes examined below.
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        // Marks where the bytes sent by the start end, so only what the three buttons send is
        // examined.
        const qsizetype before = rig.session.received().size();
        // ReZero pauses the stream for about a second: a tab click meanwhile is handled at
        // once, while the command is still under way.
        rig.click("reZeroButton");
        // Shows that the command is still in progress when the tab is clicked. The same check
        // after the click proves that the page changed during the command and not after it.
        QVERIFY(!rig.dialog.core().workerIdle());
        rig.clickTab(2);
        QCOMPARE(rig.dialog.tabSheet()->currentPage(), 2);
        QVERIFY(!rig.dialog.core().workerIdle());
        // Pressed one after another, they reach the board in that order, one at a time.
        rig.clickTab(0);
        // Both are pressed while ReZero may still be running, so they have to wait their turn and
        // neither may be dropped.
        rig.click("oneTouchTareButton");
        rig.click("switchScale2Button");
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        QByteArray letters;
        const QByteArray sent = rig.session.received().mid(before);
        // A write frame starts with the byte 0x02 and a W, and the next byte is the command
        // letter. The search goes on one byte after each hit, and the bound check skips a frame
        // whose letter has not arrived.
        for (qsizetype at = sent.indexOf("\x02W"); at >= 0; at = sent.indexOf("\x02W", at + 1)) {
            if (at + 2 < sent.size()) letters += sent[at + 2];
        }
        // Z for ReZero, T for the tare and S for the switch, in the order they were pressed. The
        // exact comparison also excludes a repeated or an additional command.
        QCOMPARE(letters, QByteArray("ZTS"));
        QVERIFY(rig.script().told.isEmpty());
    }

    void firstWindowSizeFitsTheScreen_data() {
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QSize>("size");
        // The layout at 200 %: 1428x1070, which may lose 170 pixels of its log.
        QTest::newRow("room enough") << QRect(0, 0, 1920, 1160) << QSize(1428, 1070);
        // The window's frame takes 32 pixels at the top and 4 at the bottom, so 1000 - 36 = 964
        // are left for the contents.
        QTest::newRow("a 1000-pixel screen") << QRect(0, 0, 1920, 1000) << QSize(1428, 964);
        // The width gives way too: 1366 less 2 pixels on each side is 1362. The area's top at 30
        // has no effect, as the size depends on the room's extent and not its position.
        QTest::newRow("narrow too") << QRect(0, 30, 1366, 1000) << QSize(1362, 964);
        // 800 - 36 leaves 764, which is less than the minimum height of 900. The minimum wins,
        // even though the window is then taller than the screen.
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 1920, 800) << QSize(1428, 900);
    }
    void firstWindowSizeFitsTheScreen() {
        QFETCH(QRect, room);
        QFETCH(QSize, size);
        // The arguments are the wanted size, the minimum size, the room on the screen and the
        // frame's margins, in that order.
        QCOMPARE(firstWindowSize(QSize(1428, 1070), QSize(1000, 900), room, QMargins(2, 32, 2, 4)),
                 size);
    }

    void theWindowResizesAndItsPagesGrow() {
        Rig rig;
        const QSize layout = rig.dialog.size();
        // The layout's own size must be neither the lower nor the upper limit, or the resizing
        // below would be held at it.
        QVERIFY(rig.dialog.minimumHeight() < layout.height());
        QVERIFY(rig.dialog.maximumSize().width() > layout.width());
        QWidget *weight = rig.dialog.findChild<QWidget *>(QStringLiteral("weightDisplay"));
        QWidget *exit = rig.button("exitButton");
        QLabel *status = rig.label("statusLine");
        QTreeView *list = rig.dialog.trafficPage()->frameList();
        // The Traffic page has to be current before its sizes are taken, so that it and its list
        // are laid out as they are shown.
        rig.clickTab(5);
        const QRect weightPlace = weight->geometry();
        const QRect exitPlace = exit->geometry();
        const QSize sheet = rig.dialog.tabSheet()->size();
        const QSize page = rig.dialog.trafficPage()->size();
        const int listHeight = list->viewport()->height();

        rig.dialog.resize(layout + QSize(200, 150));
        // All of the extra width and height goes to the tab sheet, and from there to the page in
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.tabSheet()->size(), sheet + QSize(200, 150), kWait);
        QCOMPARE(rig.dialog.trafficPage()->size(), page + QSize(200, 150));
        // More rows: all the height, and the horizontal scroll bar gone with the width.
        QTRY_VERIFY_WITH_TIMEOUT(list->viewport()->height() >= listHeight + 150, kWait);
        // The displays at the top keep their place and size, whereas the exit button moves with
        // the bottom right corner without growing.
        QCOMPARE(weight->geometry(), weightPlace);
        QCOMPARE(exit->geometry(), exitPlace.translated(200, 150));
        // QRect::bottom is the last row inside the rectangle, so a status line at the lower edge
        // ends at the height less 1.
        QCOMPARE(status->geometry().bottom(), rig.dialog.height() - 1);
        QCOMPARE(status->width(), rig.dialog.width());

        // Shorter than the layout: the log gives, the status line stays in the window.
        const int log = rig.dialog.messageArea()->height();
        rig.dialog.resize(layout - QSize(0, 40));
        // The window shrinks by 190 pixels in all. The sheet gives back the 150 it had gained and
        // the log gives the remaining 40, which is why the log is compared with 40 and not 190.
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.messageArea()->height(), log - 40, kWait);
        QCOMPARE(rig.dialog.tabSheet()->size(), sheet);
        QCOMPARE(status->geometry().bottom(), rig.dialog.height() - 1);
    }

    void theShippedManualOpens() {
        Rig rig;
        // The path comes from a macro that must expand to a string literal, as QStringLiteral
        // takes nothing else.
        QFile shipped(QStringLiteral(DEMOJOL_MANUAL));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // The manual is copied to the place where the help button looks, so the real text goes
        // through the same path as in use.
        QVERIFY(writeFile(QDir::currentPath() + "/help/Instruction.html", shipped.readAll()));
        rig.clickTab(4);
        rig.click("helpButton");
        auto *browser =
            rig.dialog.aboutPage()->findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
        QVERIFY(browser);
        const QString text = browser->toPlainText();
        for (const char *phrase :
             {"Boot Anyway", "Must start scale first", "Error Open Scale",
              "Enter no more than 13 characters.", "pondus-board", "RdSessionNum(s)",
              "WdSessionNum(*)", "CheckSumVerification(d)", "Orvel Verify"}) {
            // Some of these phrases are messages the program shows, such as "Must start scale
            // first" and "Enter no more than 13 characters." The manual has to give them word for
            // word so that an operator can search for what he sees.
            QVERIFY2(text.contains(QLatin1String(phrase)), phrase);
        }
        QVERIFY(!text.contains(QLatin1String("no controls")));
    }

    void aboutBoxFromTheContextMenuAndTheShortcut() {
        Rig rig;
        QCOMPARE(rig.dialog.aboutAction()->text(), QStringLiteral("&About DemoJol..."));
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(300, 20),
                                  rig.dialog.mapToGlobal(QPoint(300, 20)));
        // sendEvent delivers the request before it returns, so the menu must be open on the next
        // line.
        QApplication::sendEvent(&rig.dialog, &request);
        QVERIFY(rig.dialog.contextMenu()->isVisible());
        QVERIFY(rig.dialog.contextMenu()->actions().contains(rig.dialog.aboutAction()));
        // An open pop-up menu takes the mouse and keyboard for itself, so it is closed before the
        // action is tried by itself.
        rig.dialog.contextMenu()->hide();
        rig.dialog.aboutAction()->trigger();
        // The box is found right after trigger(), so opening it must not block. A box that ran its
        // own event loop inside the action would keep the test from getting here.
        auto *box = rig.dialog.findChild<QDialog *>(QStringLiteral("aboutBox"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(box->isModal() || box->windowModality() != Qt::NonModal);
        QCOMPARE(box->windowTitle(), QStringLiteral("About DemoJol"));
        QCOMPARE(box->findChild<QLabel *>("aboutVersion")->text(),
                 QStringLiteral("DemoJol Version 1.6.5"));
        // The lookup without a name takes the first push button in the box, which is expected to
        // close it.
        QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.findChild<QDialog *>(QStringLiteral("aboutBox")),
                                 kWait);

        rig.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        // The shortcut needs an active window. Since the first box is gone by now, the one found
        // below was opened by the keys.
        QTest::keyClick(&rig.dialog, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.findChild<QDialog *>(QStringLiteral("aboutBox")),
                                 kWait);
    }

    void startShowsTheBoardLiveAndStops() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // Before the start the command is refused at once, with one message and no waiting for the
        // port.
        rig.click("reZeroButton");
        QCOMPARE(rig.script().told.size(), 1);
        QCOMPARE(rig.script().told.first().text, QStringLiteral("Must start scale first"));

        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        // The box stands during the search for the zero point and has to go by itself once that
        // ends, without the operator pressing anything.
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.zeroInitBox()->isVisible(), kWait);
        QVERIFY(waitForPhase(rig, Phase::Running));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.zeroInitBox()->isVisible(), kWait);
        QCOMPARE(rig.dialog.statusLine(), "PORT:" + rig.session.linkPath());
        // Sets the weight on the virtual board. The display must follow from the stream, so it is
        // polled, while the tare is compared directly because the two are shown together.
        rig.session.command("load 2.345");
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.weightDisplayText(), QStringLiteral("2.345"), kWait);
        QCOMPARE(rig.dialog.tareDisplayText(), QStringLiteral("0.000"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.flagDisplayText(Flag::Stable),
                                  QStringLiteral("STABLE"), kWait);
        // With 2.345 on the platter the zero lamp must be dark while the stable lamp is lit, so
        // the lamps follow the reading separately.
        QCOMPARE(rig.dialog.flagDisplayText(Flag::Zero), QString());
        QVERIFY(rig.dialog.messageAreaText().startsWith("[0] W Command SUCCESSFUL..."));

        // The block read after the power-on zero says kilograms.
        QTRY_COMPARE_WITH_TIMEOUT(rig.label("tareCaption")->text(), QStringLiteral("TARE(kg)"),
                                  kWait);
        QTRY_COMPARE_WITH_TIMEOUT(rig.label("weightCaption")->text(), QStringLiteral("WEIGHT(kg)"),
                                  kWait);

        // The board changes to its short form while the scale runs, and the status line adds the
        // length it reports to the port.
        rig.session.command("form short");
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.statusLine(),
                                  "PORT:" + rig.session.linkPath() + " Data Length:28", kWait);
        // The characters of the number are shown as decimal codes: '0' is 48, '4' is 52 and '2' is
        // 50. So 00000042 gives six times 48, then 52 and 50, with a dash after each.
        rig.session.command("carno 00000042");
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.messageAreaText(),
                                  QStringLiteral("CAR_NO VALUE (DEC):\n48-48-48-48-48-48-52-50-"),
                                  kWait);

        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Stopped));
        // After the stop the data length is gone from the status line, as no data arrives any
        // more.
        QCOMPARE(rig.dialog.statusLine(), "PORT:" + rig.session.linkPath());
        // Commands are refused after a stop just as before the first start, and the count of two
        // shows that nothing else was said in between.
        rig.click("switchScale2Button");
        QCOMPARE(rig.script().told.size(), 2);
        QCOMPARE(rig.script().told.last().text, QStringLiteral("Must start scale first"));
    }

    void bootAnywayFromTheZeroBox() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        // Sent before the start, so that the very first zero command already goes without an
        // answer.
        rig.session.command("silent on");
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.zeroInitBox()->isVisible(), kWait);
        // The board answers no zero command: emptying the platter would not help.
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.zeroInitBox()->text(), PowerOnZero::noAnswerText(),
                                  kWait);
        QTest::mouseClick(rig.dialog.zeroInitBox()->bootAnywayButton(), Qt::LeftButton);
        // One question was asked before the zero search was given up. That the scale then reaches
        // Running shows that the scripted answer was to continue.
        QCOMPARE(rig.script().asked, QList<QString>{"Can not find ZERO point,\ncontinue?"});
        QVERIFY(waitForPhase(rig, Phase::Running));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.zeroInitBox()->isVisible(), kWait);
        rig.session.command("load 0.750");
        QTRY_COMPARE_WITH_TIMEOUT(rig.dialog.weightDisplayText(), QStringLiteral("0.750"), kWait);
        // In this first start the operator chose it himself, so the note about skipping the zero
        // search is not written yet. The loop below counts it from 0.
        QVERIFY(!rig.dialog.messageAreaText().contains(MainDialogCore::bootAnywayText()));

        // It holds for the run: every later start skips the zero search, and says so.
        for (int start = 1; start <= 2; ++start) {
            QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
            QVERIFY(waitForPhase(rig, Phase::Stopped));
            QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
            QVERIFY(waitForPhase(rig, Phase::Running));
            // One note is added per start: one after the first round and two after the second. The
            // text of earlier runs stays in the log, so a count is compared and not mere presence.
            QCOMPARE(rig.dialog.messageAreaText().count(MainDialogCore::bootAnywayText()), start);
        }
        QVERIFY(!rig.dialog.zeroInitBox()->isVisible());
    }

    // The message area scrolls, shows its newest line, and keeps the last 200.
    void messageAreaScrollsAndKeepsItsLog() {
        Rig rig;
        QScrollBar *scroll = rig.dialog.messageArea()->verticalScrollBar();
        // The message is given the address of this character, so it has to live for as long as the
        // messages are being made and handled.
        const char success = '0';
        for (int i = 0; i < 30; ++i) {
            rig.dialog.core().handleMessage(
                copyMessage(WM_SCALE_WRITEACK, reinterpret_cast<std::uintptr_t>(&success)));
        }
        // Thirty lines must be more than the area can show, otherwise the scroll checks would have
        // nothing to prove.
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), scroll->maximum());
        QVERIFY(rig.dialog.messageAreaText().startsWith(QStringLiteral("[0] W Command")));
        scroll->setValue(0);  // the technician reads back
        // 171 more messages follow the first 30, so 201 have been written in all and the limit of
        // 200 has to drop exactly one line, number 0.
        for (int i = 30; i < 201; ++i) {
            rig.dialog.core().handleMessage(
                copyMessage(WM_SCALE_WRITEACK, reinterpret_cast<std::uintptr_t>(&success)));
        }
        // New lines bring the view back to the end even though it had been scrolled to the top.
        QCOMPARE(scroll->value(), scroll->maximum());
        // The log ends with a line break, which would otherwise add an empty entry and make the
        // count 201.
        const QStringList lines = rig.dialog.messageAreaText().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 200);
        // The oldest line is the one dropped. The numbers run on and do not start again, so the
        // last one is [200] although 200 lines are kept.
        QCOMPARE(lines.first(), QStringLiteral("[1] W Command SUCCESSFUL..."));
        QCOMPARE(lines.last(), QStringLiteral("[200] W Command SUCCESSFUL..."));
    }

    void keyPadAndDigitTare() {
        Rig rig;
        // 1, 2 and 5 are entered and Back removes the last, leaving 12.
        for (const char *key : {"key1", "key2", "key5", "keyBack"}) rig.click(key);
        QCOMPARE(rig.entry()->text(), QStringLiteral("12"));
        rig.click("keyClear");
        // Back on an empty entry has nothing to remove and must leave it empty.
        rig.click("keyBack");
        QCOMPARE(rig.entry()->text(), QString());

        // Typing stops at 13 characters; the key pad has no limit.
        QTest::keyClicks(rig.entry(), QStringLiteral("123456789012345"));
        // Fifteen characters are typed and the last two are not accepted.
        QCOMPARE(rig.entry()->text(), QStringLiteral("1234567890123"));
        rig.click("keyClear");
        for (int i = 0; i < 14; ++i) rig.click("key7");
        QCOMPARE(rig.entry()->text(), QString(14, u'7'));
        rig.click("digitTareButton");
        // The 14 digits entered by the pad are caught when the tare is sent. The refusal comes at
        // once, without the command going to the worker.
        QCOMPARE(rig.script().told.size(), 1);
        QCOMPARE(rig.script().told.first().text,
                 QStringLiteral("Enter no more than 13 characters."));

        // Typed text that was not read back is lost at the next key.
        rig.click("keyClear");
        QTest::keyClicks(rig.entry(), QStringLiteral("99"));
        // The pad adds to a text of its own, which Clear emptied, and then writes that text into
        // the field. The typed 99 was not part of it, so the result is 3 and not 993.
        rig.click("key3");
        QCOMPARE(rig.entry()->text(), QStringLiteral("3"));
        // No port: the driver's failure text, once the command's turn came.
        rig.click("digitTareButton");
        // This second message is polled, because the driver's failure comes from the worker after
        // the click has returned, unlike the check of the length above.
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().told.size(), 2, kWait);
        QCOMPARE(rig.script().told.last().text, QStringLiteral("Error Set DigitalTare: Other"));
        QCOMPARE(rig.entry()->text(), QStringLiteral("3"));  // the entry stays
    }

    // Enter in the tare entry is DigitTare; a Telvo tare of seven digits is refused with the
    // field's range, and the entry keeps what was typed.
    void enterInTheTareEntryPressesDigitTare() {
        Rig rig(pondus::board::Family::Telvo);
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QTest::mouseClick(rig.dialog.adTypeButton(AD_TYPE_TELVO), Qt::LeftButton);
        QVERIFY(test::startAndSettle(rig.dialog, kWait));
        rig.entry()->setFocus();
        // 1000250 has seven digits and is within the 13 characters the entry accepts, so it is the
        // family's range that refuses it, not the entry's length.
        QTest::keyClicks(rig.entry(), QStringLiteral("1000250"));
        QTest::keyClick(rig.entry(), Qt::Key_Return);
        QCOMPARE(rig.script().toldTexts(),
                 QStringList{"Please enter an integer between 0 and 999999."});
        QCOMPARE(rig.entry()->text(), QStringLiteral("1000250"));
        QVERIFY(test::fence(rig.session));
        // No frame with the letter U reached the board, so the value was refused before anything
        // was sent, not by the board's answer.
        QCOMPARE(rig.session.writeFrames('U'), 0);

        rig.entry()->clear();
        QTest::keyClicks(rig.entry(), QStringLiteral("250"));
        // Key_Enter is the key on the number pad and Key_Return the main one. Both have to send
        // the tare, so the test uses one for each case.
        QTest::keyClick(rig.entry(), Qt::Key_Enter);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        QVERIFY(test::fence(rig.session));
        // The tare is filled up with zeros to six digits, so 250 goes out as 000250. That width is
        // also why 999999 is the largest value accepted.
        QCOMPARE(rig.session.lastWritePayload('U'), QByteArray("000250"));
        QCOMPARE(rig.script().told.size(), 1);
    }

    void adVersionReplyRefreshesTheMainPage() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Running));
        // Gives the key pad's own text the value 4. The 77 typed next is in the field alone.
        rig.click("key4");
        QTest::keyClicks(rig.entry(), QStringLiteral("77"));
        rig.click("getAdVersionButton");
        QTRY_COMPARE_WITH_TIMEOUT(rig.label("adVersionLabel")->text(),
                                  QStringLiteral("AD version:(HEX):0x21 0x4 0x10 "), kWait);
        // The reply makes the page show its stored values again, so the entry falls back to the 4
        // from the key pad and the typed digits are gone.
        QCOMPARE(rig.entry()->text(), QStringLiteral("4"));
        QVERIFY(rig.script().told.isEmpty());
    }

    void specPageShowsAndWalksTheBlock() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Running));
        SpecPage *page = rig.dialog.specPage();
        // The focus and the selection in the bits field are checked below, and both need the
        // dialog to be the active window.
        rig.dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        rig.clickTab(1);
        // The block read after the power-on zero.
        QTRY_VERIFY_WITH_TIMEOUT(page->specText().startsWith("SPEC VALUE SUCCESSFULL (HEX):\n\n"
                                                             "[0x30]-[0x31]-"),
                                 kWait);
        // The first position shows the block's first byte: 0x30 is the character '0', whose value
        // in four bits is 0000. The next byte, 0x31, gives 0001 after Next.
        QCOMPARE(page->positionLabel(), QStringLiteral("SPEC00-1"));
        QCOMPARE(page->bitsField()->text(), QStringLiteral("0000"));
        rig.click("specNextButton");
        QCOMPARE(page->positionLabel(), QStringLiteral("SPEC00-2"));
        QCOMPARE(page->bitsField()->text(), QStringLiteral("0001"));
        // Ready to be typed over.
        QCOMPARE(page->bitsField()->selectedText(), QStringLiteral("0001"));
        QVERIFY(page->bitsField()->hasFocus());
        QTest::keyClicks(page->bitsField(), QStringLiteral("0011"));
        rig.click("specPrevButton");
        // Leaving a position stores what was typed there. 0011 is 3 and is kept as the character
        // '3' at index 1, the place of SPEC00-2, even though Prev and not Next was pressed.
        QCOMPARE(rig.state.specEdited.bytes[1], '3');
        QCOMPARE(page->positionLabel(), QStringLiteral("SPEC00-1"));

        QTemporaryDir folder;
        // One file name is queued, for the first file dialog. The two dialogs opened later find
        // none, which stands for the operator cancelling them.
        rig.operatorScript.script.files = {folder.filePath("block.spec")};
        rig.click("writeToFileButton");
        QCOMPARE(rig.script().told.last().text, QStringLiteral("Write SPEC to File OK!"));
        QCOMPARE(QFileInfo(folder.filePath("block.spec")).size(),
                 40);  // The dialogs cancelled: nothing is said.
        const qsizetype told = rig.script().told.size();
        rig.click("writeToFileButton");
        rig.click("readFromFileButton");
        // A cancelled dialog is not an error, for writing and for reading alike, so the number of
        // messages must not change.
        QCOMPARE(rig.script().told.size(), told);
    }

    void calibrationPageReadsAndChecksTheSpan() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.clickTab(2);
        // Reading the span before the start is refused with the same text as the commands of the
        // Main page.
        rig.click("readSpanButton");
        QCOMPARE(rig.script().told.last().text, QStringLiteral("Must start scale first"));
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Running));
        // Waits for the start's own commands to end, so the read that follows has the worker to
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);

        rig.click("readSpanButton");
        CalibrationPage *page = rig.dialog.calibrationPage();
        using Field = CalibrationPage::Field;
        // The first field is polled, and the other four are compared directly because one reply
        // fills them together.
        QTRY_COMPARE_WITH_TIMEOUT(page->field(Field::FullWeight)->text(), QStringLiteral("30000"),
                                  kWait);
        QCOMPARE(page->field(Field::CalibrateWeight)->text(), QStringLiteral("10000"));
        QCOMPARE(page->field(Field::SecondWeight)->text(), QStringLiteral("20000"));
        QCOMPARE(page->field(Field::E2)->text(), QStringLiteral("10"));
        QCOMPARE(page->field(Field::E1)->text(), QStringLiteral("5"));

        // A value the board's frame cannot hold: the field is handed back to the operator.
        page->field(Field::E2)->setText(QStringLiteral("100"));
        // e2 was set to 100, one more than the two digits the board's frame has for it. The check
        // must come before the frame is built, or the value would be cut or push the others along.
        rig.click("setSpanButton");
        QCOMPARE(
            rig.script().told.last().text,
            QStringLiteral("e2 does not fit the span data of a Zantor board: enter at most 99."));
        // The refusal comes before any question to the operator, so he is not asked to confirm a
        // value that cannot be sent.
        QVERIFY(rig.script().asked.isEmpty());
        // The whole value is selected, so the operator can type the right one over it straight
        // away.
        QCOMPARE(page->field(Field::E2)->selectedText(), QStringLiteral("100"));

        // A zero adjustment with the span switch on, through the real wait box.
        rig.session.command("span on");
        rig.click("zeroAdjustButton");
        // The list records each time the wait box was shown or hidden. It must be shown once and
        // hidden once, in that order, and not flash twice or stay open.
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().waitBox, QList<bool>({true, false}), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        QCOMPARE(rig.script().told.last().text,
                 QStringLiteral("Please remove everything from the platter and press [OK]."));
        QVERIFY(!rig.dialog.waitBox()->isVisible());
        // Compares the end of the log, as earlier lines are still in it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.messageAreaText().endsWith("W Command SUCCESSFUL...\n"),
                                 kWait);
    }

    void fullAdjustNamesItsWeightAndWhatALostLineLeaves() {
        Rig rig;
        QVERIFY2(rig.session.ready(), qPrintable(rig.session.error()));
        rig.session.command("span on");
        QTest::mouseClick(rig.dialog.startButton(), Qt::LeftButton);
        QVERIFY(waitForPhase(rig, Phase::Running));
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        rig.clickTab(2);
        // The span has to be read first, because the calibration weight in the prompt is taken
        // from it: 10000 with three decimals is the 10.000 kg below.
        rig.click("readSpanButton");
        CalibrationPage *page = rig.dialog.calibrationPage();
        QTRY_COMPARE_WITH_TIMEOUT(page->field(CalibrationPage::Field::CalibrateWeight)->text(),
                                  QStringLiteral("10000"), kWait);
        // The board's calibration weight in the display's decimals and the block's unit.
        const QString prompt = QStringLiteral(
            "Please upload calibration weight 10.000 kg on the scale and press [OK].");
        // Asks the link monitor, which notices the loss a moment after the line is dropped. Both
        // halves of the test wait on this answer.
        const auto offline = [&] {
            return rig.dialog.core().linkMonitor().link() == LinkMonitor::Link::Offline;
        };

        // The line drops while the operator loads the weight: nothing is sent, and he is told.
        rig.operatorScript.script.beforeOk = [&](const QString &text) {
            // The hook runs for every message shown, just before it is confirmed, so the others
            // have to be let through.
            if (text != prompt) return;
            rig.session.command("drop");
            // Holds back the OK until the loss has been noticed. Confirmed earlier, the command
            // might still be sent and the case would turn into the second one below.
            QVERIFY(QTest::qWaitFor(offline, kWait));
        };
        rig.click("fullAdjustButton");
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.script().toldTexts().contains(MainPageCommands::lineLostText()), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        // Looks at the messages from the prompt onwards: the prompt, then the lost line, and
        // nothing after it. Earlier messages are cut off so that they cannot disturb the
        // comparison.
        QCOMPARE(rig.script().toldTexts().mid(rig.script().toldTexts().indexOf(prompt)),
                 QStringList({prompt, MainPageCommands::lineLostText()}));
        // P is the adjustment's command letter. With none sent and the wait box not shown, the
        // message that nothing was done is true.
        QCOMPARE(rig.session.writeFrames('P'), 0);
        QVERIFY(rig.script().waitBox.isEmpty());

        // The frame goes out and the line drops before the answer: the board may have adjusted.
        rig.session.command("restore");
        // Both have to clear: the monitor's view of the link and the flag in the shared state. A
        // press made before that would be refused as if the line were still down.
        QTRY_VERIFY_WITH_TIMEOUT(!offline() && !rig.state.lineLost, kWait);
        rig.operatorScript.script.beforeOk = [&](const QString &text) {
            if (text == prompt) rig.session.command("load 10.000");
        };
        // Holds the board's answer back for long enough that the line can be dropped between the
        // frame and its reply.
        rig.session.command("delay 5000");
        rig.click("fullAdjustButton");
        // Waits until the board has received the frame. Dropping the line any sooner would repeat
        // the first case.
        QTRY_COMPARE_WITH_TIMEOUT(rig.session.writeFrames('P'), 1, kWait);
        rig.session.command("drop");
        // A different text from the one above: the frame has gone out, so the operator is told
        // that no answer came and not that nothing was sent.
        QTRY_COMPARE_WITH_TIMEOUT(rig.script().toldTexts().last(), CommandWorker::noAnswerText(),
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.core().workerIdle(), kWait);
        // The wait box was shown this time, and losing the line has to close it again, or it would
        // stay over the dialog with no answer left to come.
        QCOMPARE(rig.script().waitBox, QList<bool>({true, false}));
        QVERIFY(!rig.dialog.waitBox()->isVisible());
    }

    // Runs after each test, failed ones included. The test's Rig is a local and is gone by then,
    // so the driver is reset with no dialog left using it.
    void cleanup() { test::resetDriver(); }
};

// Provides main with an application object and runs the slots. The include after it is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
