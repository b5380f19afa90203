#include "calibration_page.h"

#include "resource_fonts.h"

namespace demojol {

CalibrationPage::CalibrationPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calibrationPage"));
    setFont(resourceFont(ResourceFont::Page));
}

}  // namespace demojol
