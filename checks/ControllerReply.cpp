/*
 * Judges a received buffer as a controller reply by its length and first byte.
 */
#include "ControllerReply.h"

#include "ControllerProtocol.h"

bool IsControllerReply(const std::uint8_t* buffer, int length) {
    // Length is tested first, so an empty reply never reads buffer[0].
    return length >= controller_protocol::kMinimumReplyLength &&
           buffer[0] == controller_protocol::kReplyMarker;
}
