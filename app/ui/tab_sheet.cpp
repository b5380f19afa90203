#include "tab_sheet.h"

#include <QApplication>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QWheelEvent>

namespace demojol {

namespace {
// The first tab starts this far in, so that the pages sit inside the sheet's frame.
constexpr int kTabIndent = 2;
}  // namespace

// The row of tabs. It takes the keyboard focus with Tab, like a tab widget's row, so that the
// arrow keys move along it; the wheel does not move it, so that scrolling over the dialog
// never turns the page.
class TabSheet::Tabs : public QTabBar {
  public:
    explicit Tabs(TabSheet *sheet) : QTabBar(sheet) {
        setFocusPolicy(Qt::TabFocus);
        setDrawBase(false);
        setExpanding(false);
    }

  protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

TabSheet::TabSheet(QWidget *parent) : QWidget(parent), tabBar_(new Tabs(this)) {
    tabBar_->move(kTabIndent, 0);
    // Every way of making a tab current ends here: the page can never lag behind the row.
    connect(tabBar_, &QTabBar::currentChanged, this, &TabSheet::showPage);
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from anywhere in the window, as in a tab
    // widget, but also while the keyboard is on a control outside the sheet (Start, AD-Type).
    for (const auto &[keys, step] :
         {std::pair{QKeySequence::NextChild, 1}, std::pair{QKeySequence::PreviousChild, -1}}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { stepTabs(step); });
    }
}

bool TabSheet::insertPage(const QString &title, QWidget *page, int dialogId) {
    if (pageCount_ >= kMaxPages) return false;
    titles_[pageCount_] = title;
    pages_[pageCount_] = page;
    dialogIds_[pageCount_] = dialogId;
    ++pageCount_;
    return true;
}

void TabSheet::createPages() {
    for (int i = 0; i < pageCount_; ++i) {
        pages_[i]->setParent(this);
        tabBar_->insertTab(i, titles_[i]);
    }
    tabBar_->resize(tabBar_->sizeHint());
    placePages();
}

QRect TabSheet::pageArea() const {
    const QRect client = rect();
    const QRect firstTab = tabBar_->tabRect(0).translated(tabBar_->pos());
    const int left = firstTab.left();
    const int top = firstTab.bottom() + 1;
    return {left, top, client.right() - left - 2, client.bottom() - top - 2};
}

void TabSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (pageCount_ == 0 || tabBar_->count() == 0) return;
    const QRect area = pageArea();
    for (int i = 0; i < pageCount_; ++i) pages_[i]->setGeometry(area);
}

void TabSheet::placePages() {
    if (pageCount_ == 0) return;
    const QRect area = pageArea();
    for (int i = 0; i < pageCount_; ++i) {
        pages_[i]->setGeometry(area);
        pages_[i]->raise();
    }
    tabBar_->setCurrentIndex(0);
    showPage(0);
}

QWidget *TabSheet::page(int index) const {
    return index >= 0 && index < pageCount_ ? pages_[index] : nullptr;
}

int TabSheet::dialogId(int index) const {
    return index >= 0 && index < pageCount_ ? dialogIds_[index] : 0;
}

void TabSheet::showPage(int index) {
    if (index < 0 || index >= pageCount_) return;
    const QWidget *focus = QApplication::focusWidget();
    const bool focusOnOldPage = focus && pages_[currentPage_]->isAncestorOf(focus);
    currentPage_ = index;
    QWidget *page = pages_[index];
    page->show();
    // As in a tab widget, the keyboard follows to the new page (to the control it had there
    // last, else to its first one), instead of leaving the sheet with the hidden control.
    if (focusOnOldPage) {
        QWidget *next = page->focusWidget();
        for (QWidget *candidate = page->nextInFocusChain(); !next && candidate != page;
             candidate = candidate->nextInFocusChain()) {
            if (!page->isAncestorOf(candidate)) break;
            if (candidate->isVisibleTo(page) && candidate->isEnabled() &&
                (candidate->focusPolicy() & Qt::TabFocus)) {
                next = candidate;
            }
        }
        (next ? next : static_cast<QWidget *>(tabBar_))->setFocus(Qt::TabFocusReason);
    }
    for (int i = 0; i < pageCount_; ++i) {
        if (i != index) pages_[i]->hide();
    }
}

void TabSheet::stepTabs(int step) {
    if (pageCount_ < 2) return;
    tabBar_->setCurrentIndex((tabBar_->currentIndex() + step + pageCount_) % pageCount_);
}

void TabSheet::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int top = tabBar_->geometry().bottom() + 1;
    frame.rect = QRect(0, top - 1, width(), height() - top + 1);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = tabBar_->size();
    frame.tabBarRect = tabBar_->geometry();
    frame.selectedTabRect = tabBar_->tabRect(tabBar_->currentIndex()).translated(tabBar_->pos());
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

}  // namespace demojol
