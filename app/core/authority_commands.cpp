#include "authority_commands.h"

#include <QMetaObject>
#include <array>
#include <cstring>

#include "pondus.h"

namespace demojol {

namespace {

using Icon = OperatorInterface::Icon;

// The text as the driver takes it: zero-filled, with room for 16 characters and the zero.
// Latin-1 gives one byte per character, so the page's character count is the byte count.
std::array<char, 17> checksumBuffer(const QString &checksum) {
    std::array<char, 17> buffer{};
    const QByteArray bytes = checksum.toLatin1();
    std::memcpy(buffer.data(), bytes.constData(),
                std::min<std::size_t>(std::size_t(bytes.size()), buffer.size() - 1));
    return buffer;
}

}  // namespace

AuthorityCommands::AuthorityCommands(AppState &state, OperatorInterface &operatorInterface,
                                     QObject *parent)
    : QObject(parent), state_(state), operator_(operatorInterface) {}

AuthorityCommands::~AuthorityCommands() {
    if (thread_.joinable()) thread_.join();
}

QString AuthorityCommands::confirmationText(const QString &checksum) {
    return QStringLiteral("Write check number to AD : CheckSum = [%1],are you sure?)")
        .arg(QString(checksum.size(), QLatin1Char('*')));
}

void AuthorityCommands::readSessionNumber() {
    const int adType = state_.adType;
    if (adType != AD_TYPE_TELVO && adType != AD_TYPE_ORVEL) {
        operator_.tell(QStringLiteral("This Function is for Telvo or Orvel AD !"), Icon::None);
        return;
    }
    run([] { return ::readSessionNumber(); });
}

void AuthorityCommands::writeCheckSum(const QString &checksum) {
    const int adType = state_.adType;
    if (adType == AD_TYPE_ZANTOR || adType == AD_TYPE_SIVRA) {
        operator_.tell(QStringLiteral("This Function is not for Zantor !"), Icon::None);
        return;
    }
    const int length = int(checksum.size());
    if (length < 8 || length > 16) {
        operator_.tell(QStringLiteral("Please input correct CheckSum Number!"), Icon::None);
        return;
    }
    // The driver takes exactly 8 from a Quavin board's page: asked first, the operator would
    // confirm a number that is then dropped without a word.
    if (adType == AD_TYPE_QUAVIN && length != 8) {
        operator_.tell(QStringLiteral("A Quavin board takes a CheckSum Number of 8 characters."),
                       Icon::None);
        return;
    }
    const std::array<char, 17> buffer = checksumBuffer(checksum);
    if (operator_.ask(confirmationText(checksum), Icon::None) == OperatorInterface::Answer::No) {
        return;
    }
    if (adType == AD_TYPE_QUAVIN) {
        run([buffer, length] { return writeCheckSumToQuavin(buffer.data(), length); });
    } else {
        run([buffer, length] { return writeCheckSumToAD(buffer.data(), length); });
    }
}

void AuthorityCommands::verifyCheckSum(const QString &checksum) {
    const int adType = state_.adType;
    if (adType == AD_TYPE_ZANTOR || adType == AD_TYPE_SIVRA) {
        operator_.tell(QStringLiteral("This Function is for Telvo,Orvel or Quavin !"),
                       Icon::Warning);
        return;
    }
    const qsizetype length = checksum.size();
    if (length != 0 && length != 8 && length != 16) {
        operator_.tell(QStringLiteral("Please input corredt CheckSum number,8 or 16 digits!"),
                       Icon::Warning);
        return;
    }
    const std::array<char, 17> buffer = checksumBuffer(checksum);
    if (adType == AD_TYPE_QUAVIN) {
        run([buffer] { return checkSumVerifyQuavin(buffer.data()); });
    } else {
        run([buffer] { return checkSumVerify(buffer.data()); });
    }
}

void AuthorityCommands::orvelVerify() {
    run([] { return checkSumVerifyOrvel(); },
        [](int result) {
            if (result == -2) {
                return QStringLiteral(
                    "Orvel Verify was not sent: pondus.ini has no "
                    "OrvelVerifyCode of 8 hexadecimal digits.");
            }
            return result < 0 ? QStringLiteral(
                                    "Orvel Verify could not be sent: the port is "
                                    "not open.")
                              : QString();
        });
}

void AuthorityCommands::run(std::function<int()> call, Refusal refusal) {
    // The buttons are disabled while a call runs; a press that still gets through is dropped.
    if (busy_) return;
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    if (busyChanged_) busyChanged_(true);
    thread_ = std::thread([this, call = std::move(call), refusal = std::move(refusal)] {
        const int result = call();
        QMetaObject::invokeMethod(
            this, [this, result, refusal] { finished(result, refusal); }, Qt::QueuedConnection);
    });
}

void AuthorityCommands::finished(int result, const Refusal &refusal) {
    busy_ = false;
    if (busyChanged_) busyChanged_(false);
    // Other refusals stay silent, as the board's missing acknowledgement tells the operator
    // enough; a number that could not be stored was not sent either, and would otherwise
    // look like a board that does not answer.
    if (result == PONDUS_NOT_STORED) {
        operator_.tell(QStringLiteral("The CheckSum number could not be stored in pondus.ini "
                                      "and was not sent."),
                       Icon::Warning);
    } else if (refusal) {
        if (const QString text = refusal(result); !text.isEmpty()) {
            operator_.tell(text, Icon::Warning);
        }
    }
}

}  // namespace demojol
