#include "NetChecks.h"

#include <array>
#include <chrono>
#include <cstring>

#include "IPHelper.h"
#include "dotted_decimal.h"
#include "os.h"

namespace {

// The character at a byte position as the user sees it: a whole UTF-8
// sequence, and its place counted in characters from 1.
std::string CharacterAt(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(at, end - at);
}

std::size_t CharacterPosition(const std::string& text, std::size_t at) {
    std::size_t position = 0;
    for (std::size_t i = 0; i <= at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
    return position;
}

std::string GroupsText(const std::string& text) {
    std::size_t groups = 1;
    for (const char c : text) groups += c == '.' ? 1 : 0;
    return std::to_string(groups) + " statt 4 Gruppen";
}

}  // namespace

bool IsValidIP(const std::string& address) {
    return os::ParseDottedDecimal(address).has_value();
}

std::string InvalidAddressReason(const std::string& text) {
    if (IsValidIP(text)) return std::string();
    if (text.empty()) return "Keine Adresse eingegeben";
    // The same walk as the address rule, stopping at the first broken rule.
    int dots = 0;
    std::size_t digits = 0;
    int value = 0;
    const auto groupEnds = [&](int group) -> std::string {
        const std::string number = std::to_string(group);
        if (digits == 0) return "Gruppe " + number + " ist leer";
        if (value > 255)
            return "Gruppe " + number + ": " + std::to_string(value) + " ist größer als 255";
        return std::string();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            ++dots;
            if (dots > 3) return GroupsText(text);
            if (std::string reason = groupEnds(dots); !reason.empty()) return reason;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return "Gruppe " + std::to_string(dots + 1) + " hat mehr als 3 Ziffern";
            value = value * 10 + (c - '0');
        } else {
            const std::string shown =
                c == ' ' ? "Leerzeichen" : "Zeichen '" + CharacterAt(text, i) + "'";
            return shown + " an Stelle " + std::to_string(CharacterPosition(text, i));
        }
    }
    if (dots != 3) return GroupsText(text);
    return groupEnds(4);
}

bool IsWinsockReady() {
    Finding ignored;
    return IsWinsockReady(ignored);
}

namespace {
// What a start-up code of the sockets layer means.
std::string WinsockCodeMeaning(int code) {
    switch (code) {
        case os::WSASYSNOTREADY:
            return "das Netzwerk-Subsystem ist nicht bereit";
        case os::WSAVERNOTSUPPORTED:
            return "die verlangte Version 1.1 wird nicht unterstützt";
        case os::WSAEINVAL:
            return "die Anwendung kann die verlangte Version nicht nutzen";
        case os::WSAEPROCLIM:
            return "zu viele Programme nutzen die Sockets-Schicht";
        case os::WSAENOBUFS:
            return "kein Pufferspeicher frei";
        default:
            return "unbekannter Code";
    }
}
}  // namespace

bool IsWinsockReady(Finding& finding) {
    os::WSADATA data;
    const int result = os::WSAStartup(0x0101, &data);
    // Start-ups are counted: a cleanup after a failed start-up would undo
    // someone else's (the datagram client keeps one for the window's life).
    if (result == 0) os::WSACleanup();
    const bool ready =
        result != os::WSAEINVAL && result != os::WSASYSNOTREADY && result != os::WSAVERNOTSUPPORTED;
    const std::string code =
        "Start-Code " + std::to_string(result) + ": " + WinsockCodeMeaning(result) + ".";
    if (result == 0)
        finding = {"Die Sockets-Schicht ist bereit.", {}};
    else if (ready)
        finding = {"Die Sockets-Schicht gilt als bereit, meldete aber einen Fehler.", {code}};
    else
        finding = {"Die Sockets-Schicht ist nicht nutzbar.", {code}};
    return ready;
}

bool IsNetworkPresent() {
    return (os::GetSystemMetrics(os::SM_NETWORK) & 1) != 0;
}

bool IsNetworkPresent(Finding& finding) {
    const bool present = IsNetworkPresent();
    if (!present) {
        finding = {"Kein Netzwerkadapter ist aktiv.", {}};
        return false;
    }
    finding = {"Das System meldet ein Netzwerk.", {}};
    const std::vector<std::string> names = os::NamesOfInterfacesUp();
    if (!names.empty()) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        finding.Facts.push_back("Aktive Schnittstellen: " + list);
    }
    return true;
}

bool IsInternetConnected() {
    return os::InternetGetConnectedState(nullptr, 0) != 0;
}

bool IsInternetConnected(Finding& finding) {
    os::DWORD flags = 0;
    const bool connected = os::InternetGetConnectedState(&flags, 0) != 0;
    const std::optional<os::DefaultRoute> route = os::GetDefaultRoute();
    if (!connected) {
        finding = {route ? "Das System meldet keine Internetverbindung."
                         : "Keine Internetverbindung gemeldet (keine Standardroute).",
                   {"Diese Prüfung ist optional: die Lampe bleibt aus, nicht rot."}};
        return false;
    }
    if (route) {
        finding = {route->gateway != 0
                       ? "Standard-Gateway " + IpAddrToText(route->gateway) + " über " +
                             route->interfaceName + "."
                       : "Standardroute über " + route->interfaceName + ", ohne Gateway.",
                   {}};
        return true;
    }
    std::string kinds;
    const auto add = [&kinds](const char* kind) {
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
    };
    if (flags & os::INTERNET_CONNECTION_LAN) add("LAN");
    if (flags & os::INTERNET_CONNECTION_MODEM) add("Modem");
    if (flags & os::INTERNET_CONNECTION_PROXY) add("Proxy");
    finding = {kinds.empty() ? "Das System meldet eine Internetverbindung."
                             : "Das System meldet eine Internetverbindung über " + kinds + ".",
               {}};
    if (flags & os::INTERNET_CONNECTION_OFFLINE)
        finding.Facts.push_back("Offline-Modus ist eingeschaltet.");
    return true;
}

namespace {
// Owns one ICMP handle for the length of a probe.
class IcmpHandle {
  public:
    IcmpHandle() : handle_(os::IcmpCreateFile()) {}
    ~IcmpHandle() {
        if (valid()) os::IcmpCloseHandle(handle_);
    }
    IcmpHandle(const IcmpHandle&) = delete;
    IcmpHandle& operator=(const IcmpHandle&) = delete;
    bool valid() const { return handle_ != os::InvalidHandleValue(); }
    os::HANDLE get() const { return handle_; }

  private:
    os::HANDLE handle_;
};

// What an echo status other than success means.
std::string EchoStatusMeaning(os::ULONG status) {
    switch (status) {
        case os::IP_DEST_NET_UNREACHABLE:
            return "Zielnetz nicht erreichbar";
        case os::IP_DEST_HOST_UNREACHABLE:
            return "Zielhost nicht erreichbar";
        case os::IP_DEST_PROT_UNREACHABLE:
            return "Protokoll nicht erreichbar";
        case os::IP_DEST_PORT_UNREACHABLE:
            return "Port nicht erreichbar";
        case os::IP_REQ_TIMED_OUT:
            return "Zeitüberschreitung";
        case os::IP_TTL_EXPIRED_TRANSIT:
            return "TTL unterwegs abgelaufen";
        case os::IP_GENERAL_FAILURE:
            return "allgemeiner Fehler";
        default:
            return "unbekannter Status";
    }
}

bool IsEchoStatus(os::DWORD code) {
    return code >= 11000 && code <= 11050;
}

std::string CodeWithText(os::DWORD code) {
    const std::string text = SystemErrorText(code);
    return "Code " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}
}  // namespace

bool PingHost(const std::string& address, unsigned timeoutMs) {
    Finding ignored;
    return PingHost(address, timeoutMs, ignored);
}

bool PingHost(const std::string& address, unsigned timeoutMs, Finding& finding) {
    // The same reading as IsValidIP: "010.001.000.001" is 10.1.0.1, and a
    // text that is no address is never turned into one (such as broadcast).
    const auto destination = os::ParseDottedDecimal(address);
    if (!destination) {
        finding = {"Keine gültige Adresse: es wurde nichts gesendet.", {}};
        return false;
    }

    const IcmpHandle icmp;
    if (!icmp.valid()) {
        const os::DWORD error = os::GetLastError();
        if (error == os::ERROR_ACCESS_DENIED) {
            finding = {"Das Programm darf auf diesem System kein ICMP senden.",
                       {"Abhilfe: dem Programm die Fähigkeit cap_net_raw geben "
                        "(setcap cap_net_raw+p), wie ping sie hat,",
                        "oder die Gruppe des Benutzers in net.ipv4.ping_group_range aufnehmen."}};
        } else {
            finding = {"Kein ICMP-Zugang.", {CodeWithText(error)}};
        }
        return false;
    }

    std::array<unsigned char, 128> replyBuffer{};
    os::SetLastError(0);
    const auto started = std::chrono::steady_clock::now();
    const os::DWORD replies =
        os::IcmpSendEcho(icmp.get(), *destination, nullptr, 0, nullptr, replyBuffer.data(),
                         static_cast<os::DWORD>(replyBuffer.size()), timeoutMs);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (replies == 0) {
        const os::DWORD error = os::GetLastError();
        if (error == 0 || error == os::IP_REQ_TIMED_OUT)
            finding = {"Keine Antwort innerhalb von " + std::to_string(timeoutMs) + " ms.", {}};
        else if (IsEchoStatus(error))
            finding = {"Das Echo kam nicht an: " + EchoStatusMeaning(error) + ".",
                       {"Status " + std::to_string(error)}};
        else
            finding = {"Senden fehlgeschlagen.", {CodeWithText(error)}};
        return false;
    }
    // A router's "host unreachable" also counts as a reply; only the echo
    // reply itself (status success) means the device answered.
    os::ICMP_ECHO_REPLY first;
    std::memcpy(&first, replyBuffer.data(), sizeof first);
    if (first.Status != os::IP_SUCCESS) {
        finding = {
            IpAddrToText(first.Address) + " meldet: " + EchoStatusMeaning(first.Status) + ".",
            {"Status " + std::to_string(first.Status) + " nach " + MillisecondsText(elapsed)}};
        return false;
    }
    std::string reply =
        "Antwort von " + IpAddrToText(first.Address) + " in " + MillisecondsText(elapsed);
    if (first.Ttl != 0) reply += ", TTL " + std::to_string(first.Ttl);
    finding = {reply + ".", {}};
    return true;
}
