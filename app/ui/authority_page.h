// The "Authority" page: the session number, the checksum number entry and the four
// authentication buttons. Its logic is AuthorityCommands'.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "core/authority_commands.h"

namespace demojol {

class AuthorityPage : public QWidget {
  public:
    explicit AuthorityPage(AuthorityCommands &commands, QWidget *parent = nullptr);

    QLineEdit *checksumField() const { return checksum_; }

  private:
    void setBusy(bool busy);

    AuthorityCommands &commands_;
    QLabel *session_ = nullptr;
    QLineEdit *checksum_ = nullptr;
    std::vector<QPushButton *> buttons_;
};

}  // namespace demojol
