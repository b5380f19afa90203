#include "main_dialog.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include "about_box.h"
#include "artwork.h"
#include "display_label.h"
#include "lamp_label.h"
#include "resource_fonts.h"

namespace demojol {

namespace {

struct FlagPlace {
    DisplayInterface::Flag flag;
    int x;
    int y;
    const char *meaning;  // an unlit lamp has no word: its tooltip says which flag it is
};

}  // namespace

MainDialog::MainDialog(AppState &state, QtOperator *operatorInterface, QWidget *parent)
    : QDialog(parent),
      ownOperator_(operatorInterface ? nullptr : std::make_unique<QtOperator>()),
      operator_(operatorInterface ? operatorInterface : ownOperator_.get()),
      core_(state, *operator_, *this),
      mainPageCommands_(state, *operator_),
      authorityCommands_(state, *operator_) {
    setObjectName(QStringLiteral("mainDialog"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("DemoJol"));
    setFont(resourceFont(ResourceFont::Dialog));
    // The commands pause the stream for about a second each: the worker carries them out, in
    // the order pressed and behind any run, while the window stays responsive.
    mainPageCommands_.setRunner([this](std::function<int()> call, std::function<void(int)> done) {
        core_.runDriverCall(std::move(call), std::move(done));
    });
    buildControls();
    initialise();
}

MainDialog::~MainDialog() = default;

void MainDialog::buildControls() {
    const DialogUnits units(font());
    layoutSize_ = units.size(476, 329);
    resize(layoutSize_);

    const auto text = [&](const QString &name, const QString &content, QRect place,
                          Qt::Alignment alignment) {
        auto *label = new QLabel(content, this);
        label->setObjectName(name);
        label->setGeometry(place);
        label->setAlignment(alignment);
        return label;
    };

    // Frames first, so that the controls inside lie above them.
    // A plain frame, not a group box: it lies behind the displays and lamps and is painted
    // again with each of their changes, and the style draws a group box's frame from an image.
    auto *displayFrame = new QFrame(this);
    displayFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    displayFrame->setGeometry(units.rect(3, 1, 392, 60));
    auto *adTypeFrame = new QGroupBox(QStringLiteral("AD-Type"), this);
    adTypeFrame->setGeometry(units.rect(399, 7, 69, 76));

    // The resource's OK is the default button but never offered: Enter does nothing.
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.rect(358, 254, 50, 14));
    ok->setDefault(true);
    ok->setEnabled(false);
    ok->hide();
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    exit->setGeometry(units.rect(411, 271, 58, 23));
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    tabSheet_ = new TabSheet(this);
    tabSheet_->setObjectName(QStringLiteral("tabSheet"));
    tabSheet_->setGeometry(units.rect(4, 64, 402, 170));

    const QFont displayFont = arialWithCellHeight(48, true);
    const auto display = [&](const QString &name, QRect place) {
        auto *label = new DisplayLabel(this);
        label->setObjectName(name);
        label->setText(QStringLiteral("Static"));
        label->setGeometry(place);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(displayFont);
        return label;
    };
    weightDisplay_ = display(QStringLiteral("weightDisplay"), units.rect(100, 23, 92, 34));
    tareDisplay_ = display(QStringLiteral("tareDisplay"), units.rect(7, 23, 92, 34));
    tareCaption_ = text(QStringLiteral("tareCaption"), QStringLiteral("TARE g"),
                        units.rect(7, 8, 92, 13), Qt::AlignCenter);
    weightCaption_ = text(QStringLiteral("weightCaption"), QStringLiteral("WEIGHT  g"),
                          units.rect(100, 8, 92, 13), Qt::AlignCenter);

    const FlagPlace flagPlaces[] = {
        {Flag::Zero, 198, 8, "Zero: lit as ZERO at the zero point"},
        {Flag::Range, 247, 8, "Range: lit as UF under load, OF over load"},
        {Flag::Stable, 300, 8, "Stable: lit as STABLE while the weight is steady"},
        {Flag::Span, 349, 8, "Span switch: lit as SPAN while it is on"},
        {Flag::PresetTare, 247, 26, "Preset tare: lit as PSTTARE while one is set"},
        {Flag::DigitalTare, 300, 26, "Digital tare: lit as DIGTARE while one is set"},
        {Flag::Net, 349, 26, "Net: lit as NET while a tare is taken off"},
    };
    for (const FlagPlace &place : flagPlaces) {
        auto *flag = new LampLabel(this);
        flag->setObjectName(QStringLiteral("flag%1").arg(int(place.flag)));
        // Empty until the board says otherwise: its accessible name is the lit word only.
        flag->setToolTip(QLatin1String(place.meaning));
        flag->setGeometry(units.rect(place.x, place.y, 44, 15));
        flag->setAlignment(Qt::AlignCenter);
        flags_[int(place.flag)] = flag;
    }

    // The log outgrows its eight lines: it scrolls, and follows its newest line.
    messageArea_ = new QPlainTextEdit(this);
    messageArea_->setObjectName(QStringLiteral("messageArea"));
    messageArea_->setGeometry(units.rect(5, 236, 401, 76));
    messageArea_->setReadOnly(true);
    messageArea_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    messageArea_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    messageArea_->document()->setDocumentMargin(units.x(2));

    statusLine_ = text(QStringLiteral("statusLine"), QString(), units.rect(0, 316, 476, 13),
                       Qt::AlignLeft | Qt::AlignVCenter);
    statusLine_->setTextFormat(Qt::PlainText);
    statusLine_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine_->setIndent(units.x(2));

    const struct {
        int adType;
        const char *caption;
        QRect place;
    } families[] = {
        {AD_TYPE_ZANTOR, "Zantor", units.rect(405, 21, 64, 10)},
        {AD_TYPE_TELVO, "Telvo", units.rect(405, 33, 39, 10)},
        {AD_TYPE_ORVEL, "Orvel", units.rect(405, 45, 54, 10)},
        {AD_TYPE_SIVRA, "Sivra", units.rect(405, 57, 64, 10)},
        {AD_TYPE_QUAVIN, "Quavin", units.rect(405, 69, 64, 10)},
    };
    // The driver follows the check however it moves: a click, the arrow keys, a screen
    // reader's toggle action (which is no click) or the program.
    adTypeGroup_ = new QButtonGroup(this);
    for (const auto &family : families) {
        auto *button = new QRadioButton(QLatin1String(family.caption), this);
        button->setObjectName(QLatin1String(family.caption).toString().toLower() + "Button");
        button->setGeometry(family.place);
        adTypeGroup_->addButton(button, family.adType);
        adTypeButtons_[family.adType] = button;
    }
    connect(adTypeGroup_, &QButtonGroup::idToggled, this, [this](int adType, bool checked) {
        if (checked && !core_.chooseAdType(adType)) showAdType();
        if (checked) offerTheFamilysReads();
    });
    // A click on the button already checked moves nothing, yet is a choice as every click
    // is: the SPEC page then asks for a new read.
    connect(adTypeGroup_, &QButtonGroup::idClicked, this, [this](int adType) {
        if (adType == core_.adType()) core_.chooseAdType(adType);
    });

    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    startButton_->setGeometry(units.rect(411, 221, 58, 44));
    startButton_->setAutoDefault(false);
    connect(startButton_, &QPushButton::clicked, this, [this] { core_.pressStart(); });
    // Beside Start, so the port can be chosen before the first start.
    portButton_ = new QPushButton(QStringLiteral("Port..."), this);
    portButton_->setObjectName(QStringLiteral("portButton"));
    portButton_->setGeometry(units.rect(411, 202, 58, 16));
    portButton_->setAutoDefault(false);
    connect(portButton_, &QPushButton::clicked, this, &MainDialog::openPortSettings);
    linkDisplay_ = std::make_unique<LinkDisplay>(this, units, weightDisplay_, tareDisplay_);

    // Linux has no system menu of the application's own: the About entry is in the dialog's
    // context menu and on a shortcut.
    aboutAction_ = new QAction(QStringLiteral("&About DemoJol..."), this);
    aboutAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &MainDialog::showAboutBox);
    addAction(aboutAction_);
    contextMenu_ = new QMenu(this);
    contextMenu_->addAction(aboutAction_);

    mainPage_ = new MainPage(mainPageCommands_);
    specPage_ = new SpecPage(core_.specPage());
    calibrationPage_ = new CalibrationPage(core_.calibrationPage(), mainPageCommands_);
    authorityPage_ = new AuthorityPage(authorityCommands_);
    aboutPage_ = new AboutPage;
    trafficPage_ = new TrafficPage(trafficMonitor_, *operator_);

    waitBox_ = new WaitBox(this);
    zeroInitBox_ = new ZeroInitBox(this, [this] { core_.confirmBootAnyway(); });
    operator_->attach(this, waitBox_, zeroInitBox_);
    makeResizable(units);
}

QSize firstWindowSize(QSize layout, QSize minimum, const QRect &room, QMargins frame) {
    const QSize inside(room.width() - frame.left() - frame.right(),
                       room.height() - frame.top() - frame.bottom());
    return layout.boundedTo(inside).expandedTo(minimum);
}

void MainDialog::makeResizable(const DialogUnits &units) {
    const int statusTop = units.y(316);
    const int rightColumn = units.x(399);
    const int lowerButtons = units.y(200);
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow()) continue;
        const QRect place = widget->geometry();
        Anchor anchor{widget, place, false, false, false, false};
        if (widget == tabSheet_) {
            anchor.wider = anchor.taller = true;
        } else if (widget == messageArea_) {
            anchor.down = anchor.wider = anchor.taller = true;
        } else if (place.top() >= statusTop) {
            // The status line widens; the link state at its right end moves with the end.
            anchor.down = true;
            anchor.wider = widget == statusLine_;
            anchor.right = !anchor.wider;
        } else if (place.left() >= rightColumn) {
            anchor.right = true;
            anchor.down = place.top() >= lowerButtons;
        } else {
            continue;  // the displays, their captions and lamps keep their place and look
        }
        anchors_.push_back(anchor);
    }
    // The log keeps three lines at least; the window is never narrower than the screen lets
    // it be, nor than the layout when the screen has room.
    logSlack_ = messageArea_->height() - 3 * messageArea_->fontMetrics().lineSpacing() -
                2 * messageArea_->frameWidth();
    const QScreen *screen = this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(), layoutSize_);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QMargins frame(border, titleBar + border, border, border);
    const QSize minimum(qMin(layoutSize_.width(), room.width() - border * 2),
                        layoutSize_.height() - qMax(0, logSlack_));
    setMinimumSize(minimum);
    resize(firstWindowSize(layoutSize_, minimum, room, frame));
}

void MainDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    const int dx = width() - layoutSize_.width();
    const int dy = height() - layoutSize_.height();
    // Taller: the pages take it (the Traffic page shows more rows); shorter: the log gives.
    const int pagesDy = qMax(0, dy);
    const int logDy = qMin(0, dy);
    for (const Anchor &anchor : anchors_) {
        QRect place = anchor.place;
        const bool log = anchor.widget == messageArea_;
        if (anchor.right) place.translate(dx, 0);
        if (anchor.down) place.translate(0, log ? pagesDy : dy);
        if (anchor.wider) place.setWidth(place.width() + dx);
        if (anchor.taller) place.setHeight(place.height() + (log ? logDy : pagesDy));
        anchor.widget->setGeometry(place);
    }
}

void MainDialog::initialise() {
    // The displays start empty; the flags and the message area keep their texts until the
    // first record or reply.
    showWeightAndTare(core_.weightText(), core_.tareText());
    setWindowIcon(applicationIcon());

    tabSheet_->insertPage(QStringLiteral("Main"), mainPage_, 134);
    tabSheet_->insertPage(QStringLiteral("SPEC"), specPage_, 133);
    tabSheet_->insertPage(QStringLiteral("Calibration"), calibrationPage_, 131);
    tabSheet_->insertPage(QStringLiteral("Authority"), authorityPage_, 143);
    tabSheet_->insertPage(QStringLiteral("About"), aboutPage_, 132);
    tabSheet_->insertPage(QStringLiteral("Traffic"), trafficPage_, 0);
    tabSheet_->createPages();

    waitBox_->hide();
    zeroInitBox_->hide();

    core_.initialise();
    showAdType();
    aboutPage_->setDriverVersionText(core_.driverVersionText());
    aboutPage_->setProgramVersionText(MainDialogCore::programVersionText());
    aboutPage_->showTexts();

    core_.linkMonitor().setView(linkDisplay_.get());
    core_.linkMonitor().setConfiguredPort(readLineSettings().port);
    trafficMonitor_.attach();
    core_.setTrafficMonitor(&trafficMonitor_);
    // The first focus is Start's, not Exit's: Space at launch must not end the program.
    startButton_->setFocus();
}

void MainDialog::offerTheFamilysReads() {
    const bool answers = answersReads(core_.adType());
    for (const char *name : {"specReadButton", "readSpanButton", "getAdVersionButton"}) {
        auto *button = findChild<QPushButton *>(QLatin1String(name));
        button->setEnabled(answers);
        button->setToolTip(answers ? QString() : QString::fromLatin1(kNoReadsText));
    }
}

// Blocking the group keeps idToggled from reaching chooseAdType, while the buttons still uncheck
// each other. at() throws for a family outside the table instead of reading past its end.
void MainDialog::showAdType() {
    // Shown, not chosen: the driver has this family already.
    const QSignalBlocker quiet(adTypeGroup_);
    adTypeButtons_.at(std::size_t(core_.adType()))->setChecked(true);
}

// Returns at once; the lambda does the work when the dialog is accepted, and a cancelled dialog
// changes nothing. The settings are read anew for each opening.
void MainDialog::openPortSettings() {
    auto *dialog = new PortSettingsDialog(readLineSettings(), availablePorts(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const LineSettings settings = dialog->settings();
        QString why;
        // When writing fails, the operator is told why and the lambda ends: neither the core nor
        // the link monitor hears of the new settings.
        if (!writeLineSettings(settings, &why)) {
            operator_->tell(
                QStringLiteral("The settings could not be written to pondus.ini:\n") + why,
                OperatorInterface::Icon::Warning);
            return;
        }
        core_.lineSettingsChanged();
        core_.linkMonitor().setConfiguredPort(settings.port);
    });
    dialog->open();
}

void MainDialog::showAboutBox() {
    auto *box = new AboutBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// A right click on a child control arrives here when the child does not take it itself.
void MainDialog::contextMenuEvent(QContextMenuEvent *event) {
    contextMenu_->popup(event->globalPos());
}

void MainDialog::showWeightAndTare(const QString &weight, const QString &tare) {
    weightDisplay_->setText(weight);
    tareDisplay_->setText(tare);
}

// The label itself is the store of the caption: until setCaption is first called, this returns the
// text given in buildControls, such as "TARE g".
QString MainDialog::caption(Caption which) const {
    return (which == Caption::Tare ? tareCaption_ : weightCaption_)->text();
}

void MainDialog::setCaption(Caption which, const QString &text) {
    (which == Caption::Tare ? tareCaption_ : weightCaption_)->setText(text);
}

// The text decides the state: an empty one turns the lamp off, any other lights it. Until the
// first call a lamp shows "Static" unlit.
void MainDialog::setFlag(Flag flag, const QString &text) {
    LampLabel *lamp = flags_[int(flag)];
    lamp->setText(text);
    lamp->setLit(!text.isEmpty());
}

QString MainDialog::statusLine() const {
    return statusLine_->text();
}

void MainDialog::setStatusLine(const QString &text) {
    statusLine_->setText(text);
}

void MainDialog::setMessageArea(const QString &text) {
    messageArea_->setPlainText(text);
    QScrollBar *scroll = messageArea_->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

// This method and those below only pass on to a page, so the pages must exist before core_ calls
// them; buildControls sees to that.
void MainDialog::showAdVersion(const QString &text) {
    mainPage_->setAdVersionText(text);
}

void MainDialog::showSpecItem(const QString &label, const QString &bits, bool focus) {
    specPage_->showItem(label, bits, focus);
}

void MainDialog::showSpecText(const QString &text) {
    specPage_->showText(text);
}

void MainDialog::showSpanFields(const SpanData &fields) {
    calibrationPage_->showFields(fields);
}

void MainDialog::showScaleRunning(bool running) {
    startButton_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void MainDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace demojol
