// The "Calibration" page. Its controls come with its own part of the program; until then the
// page is empty.
#pragma once

#include <QWidget>

namespace demojol {

class CalibrationPage : public QWidget {
  public:
    explicit CalibrationPage(QWidget *parent = nullptr);
};

}  // namespace demojol
