// Controls every page builds the same way.
#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>
#include <functional>

namespace demojol {

// A page's push button. Its caption stays in the page's font: one that is wider than the
// button is drawn on two lines, broken at a space, before a parenthesis or between the words
// of a name written together ("WeightMode" / "(N)", "Switch" / "Scale0").
class PageButton : public QPushButton {
  public:
    PageButton(const QString &caption, QWidget *page) : QPushButton(caption, page) {}

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    // The caption as drawn: the text, or its two lines joined by a line break.
    QString shownCaption() const;
};

// A push button on page at place, named for tests, that runs action when clicked.
QPushButton *addPushButton(QWidget *page, const QString &name, const QString &caption, QRect place,
                           std::function<void()> action);

// The OK and Cancel buttons every page's resource has: present, but never offered.
void addUnusedOkAndCancel(QWidget *page);

}  // namespace demojol
