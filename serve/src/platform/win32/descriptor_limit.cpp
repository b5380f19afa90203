/*
 * Reports enough room, without a note, whatever number is asked for.
 */
#include "platform/descriptor_limit.h"

namespace pondus::serve {

DescriptorRoom makeDescriptorRoom(size_t) {
    return {};
}

}  // namespace pondus::serve
