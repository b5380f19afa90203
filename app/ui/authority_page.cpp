#include "authority_page.h"

#include "resource_fonts.h"

namespace demojol {

AuthorityPage::AuthorityPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("authorityPage"));
    setFont(resourceFont(ResourceFont::Page));
}

}  // namespace demojol
