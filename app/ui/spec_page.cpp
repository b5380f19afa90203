#include "spec_page.h"

#include "resource_fonts.h"

namespace demojol {

SpecPage::SpecPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("specPage"));
    setFont(resourceFont(ResourceFont::Page));
}

}  // namespace demojol
