#include "receive.h"

namespace pondus {

void endReceivePath() {}

}  // namespace pondus
