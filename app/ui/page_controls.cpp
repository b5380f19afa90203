#include "page_controls.h"

namespace demojol {

QPushButton *addPushButton(QWidget *page, const QString &name, const QString &caption, QRect place,
                           std::function<void()> action) {
    auto *button = new QPushButton(caption, page);
    button->setObjectName(name);
    button->setGeometry(place);
    QObject::connect(button, &QPushButton::clicked, page, std::move(action));
    return button;
}

void addUnusedOkAndCancel(QWidget *page) {
    for (const QString &caption : {QStringLiteral("OK"), QStringLiteral("Cancel")}) {
        auto *unused = new QPushButton(caption, page);
        unused->setEnabled(false);
        unused->hide();
    }
}

}  // namespace demojol
