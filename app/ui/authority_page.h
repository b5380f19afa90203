// The "Authority" page. Its controls come with its own part of the program; until then the
// page is empty.
#pragma once

#include <QWidget>

namespace demojol {

class AuthorityPage : public QWidget {
  public:
    explicit AuthorityPage(QWidget *parent = nullptr);
};

}  // namespace demojol
