#include "ControllerReply.h"

bool IsControllerReply(const std::uint8_t* buffer, int length) {
    return length >= kControllerReplyMinimum && buffer[0] == '!';
}
