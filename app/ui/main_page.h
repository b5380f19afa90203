// The "Main" page: flow control, re-zero, tares with the key pad, scale switches, the A/D
// version, and the Orvel commands, whose buttons are hidden.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "core/main_page_commands.h"

namespace demojol {

class MainPage : public QWidget {
  public:
    explicit MainPage(MainPageCommands &commands, QWidget *parent = nullptr);

    // The page's texts into its controls: the tare entry into the entry field, the A/D
    // version into its label. Typed text not yet read back is replaced.
    void showTexts();
    // The controls' texts back into the page's texts.
    void readTexts();
    // A/D version reply: the text is set and the page shows its texts.
    void setAdVersionText(const QString &text);

    QString tareEntry() const { return tareEntry_; }
    QString adVersionText() const { return adVersionText_; }

  private:
    void pressKey(QChar digit);
    void clearEntry();
    void deleteLast();
    void digitTare();

    MainPageCommands &commands_;
    QString tareEntry_;
    QString adVersionText_;
    QLineEdit *entry_;
    QLabel *adVersion_;
};

}  // namespace demojol
