/*
 * Formats findings and the numbers inside them: the sentence with its facts, the not-checked
 * finding, millisecond times and hex bytes.
 */
#include "Finding.h"

#include "TextForms.h"

#include <cstdio>

std::string Finding::Describe() const {
    std::string text = Text;
    for (const std::string& fact : Facts) {
        // Each fact comes after a newline, so a finding without facts is just its sentence.
        text += '\n';
        text += fact;
    }
    return text;
}

Finding NotCheckedFinding() {
    return {"Noch nicht geprüft.", {}};
}

std::string MillisecondsText(std::chrono::steady_clock::duration elapsed) {
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    // A negative duration becomes zero.
    return DecimalComma(ms < 0 ? 0.0 : ms, 1) + " ms";
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::size_t kShown = 16;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count && i < kShown; ++i) {
        if (i > 0) text += ' ';
        // High nibble first: 0xCC gives "CC". Only the first 16 bytes show, and 17 or more add the
        // ellipsis.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (count > kShown) text += " …";
    return text;
}
