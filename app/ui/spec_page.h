// The "SPEC" page. Its controls come with its own part of the program; until then the
// page is empty.
#pragma once

#include <QWidget>

namespace demojol {

class SpecPage : public QWidget {
  public:
    explicit SpecPage(QWidget *parent = nullptr);
};

}  // namespace demojol
