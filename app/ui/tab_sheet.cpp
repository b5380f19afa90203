#include "tab_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace demojol {

namespace {
// The first tab starts this far in, so that the pages sit inside the sheet's frame.
constexpr int kTabIndent = 2;
}  // namespace

// The row of tabs. A left press moves the current tab first (the tab bar's own handling) and
// then tells the sheet; the wheel and the keyboard do not move the tabs, since they would
// not change the page.
class TabSheet::Tabs : public QTabBar {
  public:
    explicit Tabs(TabSheet *sheet) : QTabBar(sheet), sheet_(sheet) {
        setFocusPolicy(Qt::NoFocus);
        setDrawBase(false);
        setExpanding(false);
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        QTabBar::mousePressEvent(event);
        if (event->button() == Qt::LeftButton) sheet_->tabPressed();
    }
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

  private:
    TabSheet *sheet_;
};

TabSheet::TabSheet(QWidget *parent) : QWidget(parent), tabBar_(new Tabs(this)) {
    tabBar_->move(kTabIndent, 0);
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
    for (int i = 0; i < pageCount_; ++i) pages_[i]->setVisible(i == 0);
    currentPage_ = 0;
    placePages();
}

void TabSheet::placePages() {
    if (pageCount_ == 0) return;
    const QRect client = rect();
    const QRect firstTab = tabBar_->tabRect(0).translated(tabBar_->pos());
    const int left = firstTab.left();
    const int top = firstTab.bottom() + 1;
    const QRect area(left, top, client.right() - left - 2, client.bottom() - top - 2);
    for (int i = 0; i < pageCount_; ++i) {
        pages_[i]->setGeometry(area);
        pages_[i]->setVisible(i == 0);
        pages_[i]->raise();
    }
    currentPage_ = 0;
    tabBar_->setCurrentIndex(0);
}

QWidget *TabSheet::page(int index) const {
    return index >= 0 && index < pageCount_ ? pages_[index] : nullptr;
}

int TabSheet::dialogId(int index) const {
    return index >= 0 && index < pageCount_ ? dialogIds_[index] : 0;
}

void TabSheet::tabPressed() {
    const int focus = tabBar_->currentIndex();
    if (focus == currentPage_ || focus < 0 || focus >= pageCount_) return;
    pages_[currentPage_]->hide();
    currentPage_ = focus;
    pages_[currentPage_]->show();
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
