// The tab control that holds the main dialog's pages.
//
// Pages are registered with insertPage, made children of the sheet with createPages and
// laid below the tabs by placePages. The shown page is always the current tab's, however the
// tab became current: the mouse, Ctrl+Tab and Ctrl+Shift+Tab, the arrow keys on the tab row,
// a screen reader's press action, the program.
#pragma once

#include <QString>
#include <QTabBar>
#include <QWidget>
#include <array>

namespace demojol {

class TabSheet : public QWidget {
  public:
    static constexpr int kMaxPages = 16;

    explicit TabSheet(QWidget *parent = nullptr);

    // Registers a page (it is created by createPages). False when 16 are registered.
    bool insertPage(const QString &title, QWidget *page, int dialogId);
    // Makes every registered page a child of the sheet with a tab of its title, shows page
    // 0 and hides the others, and places them.
    void createPages();
    // Lays every page into the area below the tabs: page 0 shown, the others hidden.
    void placePages();

    int pageCount() const { return pageCount_; }
    int currentPage() const { return currentPage_; }
    QWidget *page(int index) const;
    int dialogId(int index) const;
    QTabBar *tabBar() const { return tabBar_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    // The pages grow and shrink with the sheet.
    void resizeEvent(QResizeEvent *event) override;

  private:
    class Tabs;
    // Shows the page of tab index and hides the others.
    void showPage(int index);
    // Makes the tab step tabs after the current one current, round the ends of the row.
    void stepTabs(int step);
    // The area below the tabs, where every page lies.
    QRect pageArea() const;

    QTabBar *tabBar_;
    std::array<QString, kMaxPages> titles_;
    std::array<int, kMaxPages> dialogIds_{};
    std::array<QWidget *, kMaxPages> pages_{};
    int pageCount_ = 0;
    int currentPage_ = 0;
};

}  // namespace demojol
