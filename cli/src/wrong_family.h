// A board that speaks another family than the one chosen: its read replies may still come
// through (Zantor and Telvo frame their requests alike), but its weight frames never read as
// the chosen family's. A command that got its answer looks at the stream before it reports,
// and the run then ends saying which family the board speaks, as detect finds it.
#pragma once

#include <string>

#include "arguments.h"
#include "scale_session.h"

namespace pondus::cli {

// Lets the board stream and watches the line until a weight frame becomes a reading, or two
// frames arrive and none does (then true), or a second passes (a board that does not stream
// tells nothing: false). Call while the session listens.
bool framesAreAnotherFamilys(ScaleSession &session);

// After the session is closed: asks the board which family it speaks and says so on standard
// error, "no Telvo frame on /tmp/scale: the board speaks Zantor (try --family zantor)".
// Returns kExitWrongFamily; when detect finds no family other than the chosen one, returns
// kExitSuccess and says nothing, so that the caller reports as before.
int reportAnotherFamily(const Invocation &invocation, const std::string &port);

}  // namespace pondus::cli
