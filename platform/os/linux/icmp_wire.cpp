/*
 * Builds ICMP echo requests and reads what a raw ICMP socket receives back. EchoRequest puts the
 * identifier and sequence big-endian into an 8-byte header and then fills in the checksum.
 * ParseRawPacket skips the IP header. For an echo reply it reads the key directly; for
 * destination-unreachable and time-exceeded errors it reads the key from the echo request quoted
 * inside and maps type and code through OutcomeOfIcmpError. Every caller of NextSequence in the
 * process shares the g_sequence counter.
 */
#include "icmp_wire.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>

namespace os {

namespace {

// Atomic so that echoes sent at the same time get distinct numbers; as a uint16 it wraps from
// 65535 back to 0.
std::atomic<std::uint16_t> g_sequence{0};

// Internet checksum: it adds big-endian 16-bit words, folds the carries back in and returns the
// one's complement. For example, words 0x0800 and 0x0001 sum to 0x0801, which gives 0xF7FE.
std::uint16_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    // An odd last byte counts as the high byte of a word whose low byte is zero.
    if (size % 2 != 0) sum += data[size - 1] << 8;
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::size_t IpHeaderSize(const unsigned char* ip) {
    // The low nibble counts 32-bit words, so a value of 5 gives 20 bytes.
    return static_cast<std::size_t>(ip[0] & 0x0F) * 4;
}

}  // namespace

std::uint16_t EchoIdentifier() {
    // Read each time: a forked child is a process of its own.
    return static_cast<std::uint16_t>(::getpid() ^ 0x4C57);
}

std::uint16_t NextSequence() {
    // The first call returns 1.
    return ++g_sequence;
}

std::array<unsigned char, kIcmpHeaderSize> EchoRequest(EchoKey key) {
    std::array<unsigned char, kIcmpHeaderSize> packet{};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(key.identifier >> 8);
    packet[5] = static_cast<unsigned char>(key.identifier);
    packet[6] = static_cast<unsigned char>(key.sequence >> 8);
    packet[7] = static_cast<unsigned char>(key.sequence);
    // Bytes 2 and 3 are still zero here, as the checksum calculation requires.
    const std::uint16_t checksum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(checksum >> 8);
    packet[3] = static_cast<unsigned char>(checksum);
    return packet;
}

std::uint16_t Read16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

EchoOutcome OutcomeOfIcmpError(int type, int code) {
    if (type == ICMP_DEST_UNREACH) {
        switch (code) {
            case ICMP_NET_UNREACH:
            case ICMP_NET_UNKNOWN:
            case ICMP_NET_ANO:
            case ICMP_NET_UNR_TOS:
                return EchoOutcome::NetUnreachable;
            case ICMP_HOST_UNREACH:
            case ICMP_HOST_UNKNOWN:
            case ICMP_HOST_ANO:
            case ICMP_HOST_UNR_TOS:
            case ICMP_HOST_ISOLATED:
                return EchoOutcome::HostUnreachable;
            case ICMP_PROT_UNREACH:
                return EchoOutcome::ProtocolUnreachable;
            case ICMP_PORT_UNREACH:
                return EchoOutcome::PortUnreachable;
            default:  // filtered, fragmentation needed, source route failed, ...
                return EchoOutcome::OtherUnreachable;
        }
    }
    if (type == ICMP_TIME_EXCEEDED) return EchoOutcome::TtlExpired;
    return EchoOutcome::OtherError;
}

std::optional<EchoAnswer> ParseRawPacket(const unsigned char* packet, std::size_t size,
                                         IPAddr from) {
    // 20 bytes is the smallest IPv4 header.
    if (size < 20) return std::nullopt;
    const std::size_t headerSize = IpHeaderSize(packet);
    // A smaller length field means a malformed header; an ICMP header must also fit after it.
    if (headerSize < 20 || size < headerSize + kIcmpHeaderSize) return std::nullopt;
    // Byte 8 of an IPv4 header is the TTL.
    const std::uint8_t ttl = packet[8];  // the raw socket hands over the IP header, and its TTL
    const unsigned char* icmp = packet + headerSize;
    size -= headerSize;
    const int type = icmp[0];
    // A reply carries the request's identifier and sequence at bytes 4 to 7; type and code stay
    // empty.
    if (type == ICMP_ECHOREPLY)
        return EchoAnswer{
            {Read16(icmp + 4), Read16(icmp + 6)}, EchoOutcome::Replied, from, ttl, {}, {}, {}};
    if (type != ICMP_DEST_UNREACH && type != ICMP_TIME_EXCEEDED) return std::nullopt;
    // The error quotes the IP header and the first 8 bytes of the request.
    const unsigned char* inner = icmp + kIcmpHeaderSize;
    // size now counts from the ICMP header: a 56-byte packet with a 20-byte IP header leaves 36
    // bytes, so 28 are quoted.
    const std::size_t innerSize = size - kIcmpHeaderSize;
    if (innerSize < 20) return std::nullopt;
    const std::size_t innerHeader = IpHeaderSize(inner);
    // Byte 9 of the quoted header is its protocol; only a quoted ICMP packet can be one of our
    // requests.
    if (innerHeader < 20 || inner[9] != IPPROTO_ICMP || innerSize < innerHeader + kIcmpHeaderSize)
        return std::nullopt;
    const unsigned char* quoted = inner + innerHeader;
    // Errors about anything other than an echo request, such as a reply, are dropped.
    if (quoted[0] != ICMP_ECHO) return std::nullopt;
    const int code = icmp[1];
    // The key comes from the quoted request, so it matches the key that was sent.
    return EchoAnswer{{Read16(quoted + 4), Read16(quoted + 6)},
                      OutcomeOfIcmpError(type, code),
                      from,
                      ttl,
                      type,
                      code,
                      {}};
}

}  // namespace os
