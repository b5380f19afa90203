// Controls every page builds the same way.
#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>
#include <functional>

namespace demojol {

// A push button on page at place, named for tests, that runs action when clicked.
QPushButton *addPushButton(QWidget *page, const QString &name, const QString &caption, QRect place,
                           std::function<void()> action);

// The OK and Cancel buttons every page's resource has: present, but never offered.
void addUnusedOkAndCancel(QWidget *page);

}  // namespace demojol
