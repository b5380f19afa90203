// The "About" page: a picture, the program's and the driver's versions, the credit line and
// the Help button that opens the manual.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "help_viewer.h"

namespace demojol {

class AboutPage : public QWidget {
  public:
    explicit AboutPage(QWidget *parent = nullptr);

    void setProgramVersionText(const QString &text) { programVersionText_ = text; }
    void setDriverVersionText(const QString &text) { driverVersionText_ = text; }
    // The page's texts into its labels.
    void showTexts();

    QString programVersionText() const { return programVersionText_; }
    QString driverVersionText() const { return driverVersionText_; }

  private:
    void openHelp();

    QString programVersionText_;
    QString driverVersionText_;
    QLabel *programVersion_;
    QLabel *driverVersion_;
    HelpViewer helpViewer_;
};

}  // namespace demojol
