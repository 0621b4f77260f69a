/*
 * Turns the simulator's command-line arguments into an Options value or a one-line error for the
 * user, and also supplies the usage text and the refusal message for an --address beyond loopback.
 * ParseOptions walks the arguments in order. Each option that takes a value consumes the argument
 * after it. Numbers and hex bytes are checked by two local helpers that accept only plain digits.
 * A repeated option simply overwrites the earlier one, except for the answer kinds, where more
 * than one choice is rejected once the whole list has been read.
 */
#include "options.h"

#include <limits>

#include "dotted_decimal.h"
#include "ipv4.h"

namespace device {

namespace {

// A whole decimal number within [low, high], nothing else.
std::optional<long> ParseNumber(const std::string& text, long low, long high) {
    // Nine digits at most keeps the value below 10^9, so the running total cannot overflow a long.
    // Signs, spaces and a leading plus are refused, while leading zeros are kept, so "0080" gives
    // 80.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string& text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // An odd length would leave a lone digit. The cap of kMaxDatagram bytes (131014 hex digits)
    // keeps the reply within one UDP datagram. Empty text passes and gives an empty reply.
    if (text.size() % 2 != 0 || text.size() / 2 > static_cast<std::size_t>(kMaxDatagram))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Upper and lower case mix freely; for example "2a" gives 2*16 + 10 = 42.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

}  // namespace

std::string BeyondLoopbackRefusal(std::uint32_t address) {
    return "--address " + os::DottedText(address) +
           ": only loopback addresses (127.0.0.0/8) are allowed here; others only where every "
           "address of this machine is loopback or in 198.18.0.0/15 (a test's network namespace)";
}

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    // The default is set before the loop so that a later --address replaces it.
    options.address = *os::ParseDottedDecimal("127.0.0.1");
    int answers = 0;  // --silent, --reply, --empty and --size exclude each other

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Reading a value advances i past it, so the loop's own ++i lands on the next option name.
        // When the option is the last argument, nothing is consumed and the caller reports
        // missing().
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        const auto missing = [&] { return ParseResult{std::nullopt, name + " needs a value"}; };
        const auto bad = [&](const std::string& text, const std::string& what) {
            return ParseResult{std::nullopt, name + " " + text + ": " + what};
        };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--address") {
            const auto text = value();
            if (!text) return missing();
            const auto address = os::ParseDottedDecimal(*text);
            if (!address) return bad(*text, "not a dotted-decimal IPv4 address");
            options.address = *address;
        } else if (name == "--port") {
            const auto text = value();
            if (!text) return missing();
            const auto port = ParseNumber(*text, 0, 65535);
            if (!port) return bad(*text, "a port is a number from 0 to 65535");
            options.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--silent") {
            options.answer = Answer::Silent;
            ++answers;
        } else if (name == "--reply") {
            const auto text = value();
            if (!text) return missing();
            const auto bytes = ParseHex(*text);
            if (!bytes) return bad(*text, "an even number of hex digits, such as 2141424344");
            options.answer = Answer::Bytes;
            options.reply = *bytes;
            ++answers;
        } else if (name == "--empty") {
            options.answer = Answer::Empty;
            ++answers;
        } else if (name == "--size") {
            const auto text = value();
            if (!text) return missing();
            // The upper bound is kMaxDatagram, the same 65507 the message names, so the "!" plus
            // size - 1 bytes fit in one datagram.
            const auto size = ParseNumber(*text, 1, kMaxDatagram);
            if (!size) return bad(*text, "a size is a number from 1 to 65507");
            options.answer = Answer::Size;
            options.size = static_cast<int>(*size);
            ++answers;
        } else if (name == "--delay") {
            const auto text = value();
            if (!text) return missing();
            // 600000 milliseconds is ten minutes.
            const auto delay = ParseNumber(*text, 0, 600000);
            if (!delay) return bad(*text, "a delay is a number of milliseconds up to 600000");
            options.delayMs = static_cast<int>(*delay);
        } else if (name == "--flood") {
            const auto text = value();
            if (!text) return missing();
            const auto flood = ParseNumber(*text, 1, 100000);
            if (!flood) return bad(*text, "a flood is a number of datagrams from 1 to 100000");
            options.flood = static_cast<int>(*flood);
        } else if (name == "--count") {
            const auto text = value();
            if (!text) return missing();
            // Although the bound is INT_MAX, ParseNumber's nine-digit limit makes 999999999 the
            // largest accepted count. 0 is allowed and means no limit.
            const auto count = ParseNumber(*text, 0, std::numeric_limits<int>::max());
            if (!count) return bad(*text, "a count is a number of queries");
            options.count = *count;
        } else if (name == "--ready-file") {
            const auto text = value();
            if (!text) return missing();
            // bad() shows the empty name as two quote marks so the message still has something to
            // point at.
            if (text->empty()) return bad("\"\"", "needs a file name");
            options.readyFile = *text;
        } else {
            // Any other argument, including a stray value with no option before it, ends parsing
            // at once.
            return ParseResult{std::nullopt, "unknown option " + name};
        }
    }
    // Counting rather than setting a flag also catches one of these options given twice; for
    // example "--silent --silent" gives 2 and is refused.
    if (answers > 1)
        return ParseResult{std::nullopt,
                           "--silent, --reply, --empty and --size exclude each other"};
    // On success the error text is empty; every failure above returns nullopt options with a
    // message instead.
    return ParseResult{options, {}};
}

// The default port is spliced in from kDefaultPort, so the help text follows the constant.
std::string UsageText() {
    return "Usage: linkwart-device [options]\n"
           "Answers the controller query (the byte F5) on UDP like a device would, on this\n"
           "machine only. Default answer: \"!\" followed by four bytes.\n"
           "\n"
           "  --address A      listen on A (default 127.0.0.1); a loopback address\n"
           "                   (127.0.0.0/8), or any address, 0.0.0.0 too, but only where\n"
           "                   every address of this machine is loopback or in\n"
           "                   198.18.0.0/15, as in a test's network namespace (Linux)\n"
           "  --port N         listen on port N (default " +
           std::to_string(kDefaultPort) +
           "); 0 picks a free port\n"
           "  --silent         never answer\n"
           "  --reply HEX      answer with these bytes, e.g. 2141424344\n"
           "  --empty          answer with an empty datagram\n"
           "  --size N         answer \"!\" followed by N-1 bytes (N from 1 to 65507)\n"
           "  --delay MS       answer MS milliseconds late\n"
           "  --flood N        answer each query with N datagrams: the answer, then N-1\n"
           "                   datagrams \"!\" and a four-byte number\n"
           "  --count N        stop after N queries (and their answers)\n"
           "  --ready-file F   write the port to F once listening\n"
           "  --help           show this text\n"
           "\n"
           "Any datagram other than the single byte F5 gets no answer. One line per\n"
           "datagram goes to standard output. Ctrl+C or SIGTERM stops the simulator.\n";
}

}  // namespace device
