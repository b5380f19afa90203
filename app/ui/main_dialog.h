// The main dialog: the live display of the scale, the board family, Start and Exit, the
// status line, the message area and the five pages. It shows what its core tells it and
// turns clicks into core calls.
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <memory>
#include <vector>

#include "about_page.h"
#include "authority_page.h"
#include "calibration_page.h"
#include "core/app_state.h"
#include "core/display_interface.h"
#include "core/main_dialog_core.h"
#include "core/main_page_commands.h"
#include "lamp_label.h"
#include "link_display.h"
#include "main_page.h"
#include "port_settings_dialog.h"
#include "qt_operator.h"
#include "resource_fonts.h"
#include "spec_page.h"
#include "tab_sheet.h"
#include "traffic_page.h"
#include "wait_box.h"
#include "zero_init_box.h"

namespace demojol {

// The first size of a window whose layout is layout, at least minimum: the layout's when it
// fits the screen's room with the window's frame, else as much of it as fits.
QSize firstWindowSize(QSize layout, QSize minimum, const QRect &room, QMargins frame);

class MainDialog : public QDialog, public DisplayInterface {
  public:
    // operatorInterface answers the message boxes; null for the program's own Qt boxes.
    explicit MainDialog(AppState &state, QtOperator *operatorInterface = nullptr,
                        QWidget *parent = nullptr);
    ~MainDialog() override;

    MainDialogCore &core() { return core_; }
    TabSheet *tabSheet() const { return tabSheet_; }
    MainPage *mainPage() const { return mainPage_; }
    SpecPage *specPage() const { return specPage_; }
    CalibrationPage *calibrationPage() const { return calibrationPage_; }
    AboutPage *aboutPage() const { return aboutPage_; }
    AuthorityPage *authorityPage() const { return authorityPage_; }
    AuthorityCommands &authorityCommands() { return authorityCommands_; }
    TrafficPage *trafficPage() const { return trafficPage_; }
    const LinkDisplay &linkDisplay() const { return *linkDisplay_; }
    QPushButton *portButton() const { return portButton_; }
    WaitBox *waitBox() const { return waitBox_; }
    ZeroInitBox *zeroInitBox() const { return zeroInitBox_; }
    QPushButton *startButton() const { return startButton_; }
    QRadioButton *adTypeButton(int adType) const { return adTypeButtons_.at(adType); }
    QAction *aboutAction() const { return aboutAction_; }
    QMenu *contextMenu() const { return contextMenu_; }
    QString weightDisplayText() const { return weightDisplay_->text(); }
    QString tareDisplayText() const { return tareDisplay_->text(); }
    QString flagDisplayText(Flag flag) const { return flags_.at(int(flag))->text(); }
    QString messageAreaText() const { return messageArea_->toPlainText(); }
    QPlainTextEdit *messageArea() const { return messageArea_; }

    // The About box, modal over the dialog.
    void showAboutBox();
    // The port and line settings, window-modal over the dialog; OK writes them to pondus.ini.
    void openPortSettings();

    void showWeightAndTare(const QString &weight, const QString &tare) override;
    QString caption(Caption which) const override;
    void setCaption(Caption which, const QString &text) override;
    void setFlag(Flag flag, const QString &text) override;
    QString statusLine() const override;
    void setStatusLine(const QString &text) override;
    void setMessageArea(const QString &text) override;
    void showAdVersion(const QString &text) override;
    void showSpecItem(const QString &label, const QString &bits, bool focus) override;
    void showSpecText(const QString &text) override;
    void showSpanFields(const SpanData &fields) override;
    void showScaleRunning(bool running) override;

  protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Escape does not close the program: a session was lost to it from the tare entry. Exit
    // and the window's close button still do.
    void keyPressEvent(QKeyEvent *event) override;
    // The pages and the log follow the window's size; the displays keep theirs.
    void resizeEvent(QResizeEvent *event) override;

  private:
    void buildControls();
    void initialise();
    // Checks the button of the family the driver has.
    void showAdType();
    // The reads the chosen family answers are offered; the others are disabled, their
    // tooltip says why.
    void offerTheFamilysReads();
    // Records every control's place at the layout's own size, and sizes the window to fit
    // the screen it opens on.
    void makeResizable(const DialogUnits &units);

    // A control's place at the layout's size and how it follows a change of the window's:
    // moved right, moved down, wider, taller (the log takes a shrink first).
    struct Anchor {
        QWidget *widget;
        QRect place;
        bool right;
        bool down;
        bool wider;
        bool taller;
    };
    std::vector<Anchor> anchors_;
    QSize layoutSize_;
    int logSlack_ = 0;  // how much the log may lose when the screen is small
    std::unique_ptr<QtOperator> ownOperator_;
    QtOperator *operator_;
    MainDialogCore core_;
    MainPageCommands mainPageCommands_;
    AuthorityCommands authorityCommands_;
    TrafficMonitor trafficMonitor_;
    std::unique_ptr<LinkDisplay> linkDisplay_;

    DisplayLabel *weightDisplay_ = nullptr;
    DisplayLabel *tareDisplay_ = nullptr;
    QLabel *tareCaption_ = nullptr;
    QLabel *weightCaption_ = nullptr;
    std::array<LampLabel *, 7> flags_{};  // in the order of DisplayInterface::Flag
    QLabel *statusLine_ = nullptr;
    QPlainTextEdit *messageArea_ = nullptr;
    std::array<QRadioButton *, 5> adTypeButtons_{};  // by AD type
    QButtonGroup *adTypeGroup_ = nullptr;            // ids are the AD types
    QPushButton *startButton_ = nullptr;
    TabSheet *tabSheet_ = nullptr;
    MainPage *mainPage_ = nullptr;
    SpecPage *specPage_ = nullptr;
    CalibrationPage *calibrationPage_ = nullptr;
    AuthorityPage *authorityPage_ = nullptr;
    AboutPage *aboutPage_ = nullptr;
    TrafficPage *trafficPage_ = nullptr;
    QPushButton *portButton_ = nullptr;
    WaitBox *waitBox_ = nullptr;
    ZeroInitBox *zeroInitBox_ = nullptr;
    QAction *aboutAction_ = nullptr;
    QMenu *contextMenu_ = nullptr;
};

}  // namespace demojol
