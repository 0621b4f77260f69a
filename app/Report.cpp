/*
 * Turns check results and the PC's address table into German text. It gives verdict and lamp words
 * for the window and screen readers, a finding that lists each address with its interface, a local
 * timestamp with its UTC offset, and the whole plain-text report. BuildReport only joins strings
 * the caller has already put into ReportContent. InterfacesFinding is the one function that asks
 * the OS anything, and it caches the interface names.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "InterfaceLine.h"
#include "os.h"

// An unchecked lamp reads "nicht geprüft" even when it is lit. Red means failed, and any other
// on-colour means passed.
std::string VerdictWords(LampState lamp, bool checked) {
    if (!checked) return "nicht geprüft";
    if (!lamp.on) return "aus";
    return lamp.color == clRed ? "fehlgeschlagen" : "bestanden";
}

// Red reads "rot", lime reads "grün" and any other colour reads "an". A blinking lamp returns
// before the verdict is added, so "blinkt rot" never carries "bestanden" or "fehlgeschlagen".
std::string LampStateWords(LampState lamp, bool checkLamp) {
    if (!lamp.on) return "aus";
    const std::string colour = lamp.color == clRed ? "rot" : lamp.color == clLime ? "grün" : "an";
    if (lamp.blink) return "blinkt " + colour;
    if (!checkLamp) return colour;
    return colour + (lamp.color == clRed ? ", fehlgeschlagen" : ", bestanden");
}

Finding InterfacesFinding(const TStringList& lines) {
    Finding finding;
    const int count = lines.Count();
    if (count == 0) {
        finding.Text = "Das System nannte keine Adressen.";
        return finding;
    }
    // try_emplace stores an empty name before the look-up, so an interface whose name comes back
    // empty is cached too and not asked again.
    std::map<unsigned long, std::string> names;  // one look-up per interface, not per address
    finding.Text = count == 1 ? "1 Adresse auf diesem PC."
                              : std::to_string(count) + " Adressen auf diesem PC.";
    for (int i = 0; i < count; ++i) {
        const std::string& line = lines[i];
        const std::string address = AddressOfTableLine(line);
        // Lines that yield no address are passed on word for word.
        if (address.empty()) {
            finding.Facts.push_back(line);  // "no entries." or the system's error text
            continue;
        }
        std::string fact = address;
        // The first field is the interface index, eight hexadecimal digits.
        const std::string index = line.substr(0, line.find('|'));
        char* end = nullptr;
        const unsigned long value = std::strtoul(index.c_str(), &end, 16);
        // The index counts only when the whole field parses as hexadecimal. For example,
        // "0000000C" gives 12 and adds "an Schnittstelle 12", while an empty or partly non-hex
        // field adds nothing.
        if (!index.empty() && end != nullptr && *end == '\0') {
            fact += " an Schnittstelle " + std::to_string(value);
            const auto [place, unknown] = names.try_emplace(value);
            if (unknown) place->second = os::InterfaceName(static_cast<os::DWORD>(value));
            const std::string& name = place->second;
            if (!name.empty()) fact += " (" + name + ")";
        }
        finding.Facts.push_back(fact);
    }
    // The threshold counts every line of the table, including lines that gave no address.
    if (count >= 3)
        finding.Facts.push_back(
            "Ab 3 Adressen (Loopback mitgezählt) gilt der PC als an mehrere Netze angeschlossen; "
            "Pakete an das Gerät könnten über die falsche Schnittstelle gehen.");
    return finding;
}

std::string LocalTimeText(std::time_t when) {
    std::tm local = *std::localtime(&when);
    std::tm utc = *std::gmtime(&when);
    // The offset: the same instant read back as local time both ways.
    utc.tm_isdst = local.tm_isdst;
    // mktime may normalise its argument, so it works on a copy and local stays intact for
    // strftime.
    std::tm localCopy = local;
    const long offset =
        static_cast<long>(std::difftime(std::mktime(&localCopy), std::mktime(&utc)));
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Offsets stay within a day; the clamp only keeps the text short.
    const int minutes = static_cast<int>(std::min(std::labs(offset) / 60, 24L * 60 - 1));
    const auto twoDigits = [](int value) {
        return std::string(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    };
    // An offset of -19800 s gives 330 minutes and so "-05:30". A zero offset prints "+00:00".
    return std::string(text) + (offset < 0 ? '-' : '+') + twoDigits(minutes / 60) + ':' +
           twoDigits(minutes % 60);
}

namespace {
void AppendFinding(std::string& report, const Finding& finding, const char* indent) {
    report += finding.Text;
    report += '\n';
    for (const std::string& fact : finding.Facts) report += indent + fact + '\n';
}
}  // namespace

std::string BuildReport(const ReportContent& content) {
    std::string report = content.program + " – Bericht\n";
    report += "Zeit: " + content.time + '\n';
    report += "Computer: " + content.computer + '\n';
    report +=
        "Eingegebene Adresse: " + (content.address.empty() ? "(leer)" : content.address) + '\n';
    report += '\n';
    // A refused address takes the place of the "no run yet" note. Only one of the two is ever
    // written.
    if (!content.addressProblem.empty())
        report += "IP Eingabe ungültig: " + content.addressProblem + '\n';
    else if (!content.runSinceEdit)
        report += "Noch keine Prüfung seit dem Start oder der letzten Eingabe.\n";
    for (const ReportCheck& check : content.checks) {
        // The label, the verdict and the finding's text share one line, and the finding's facts
        // follow on lines indented by four spaces.
        report += check.label + ": " + check.verdict + " – ";
        AppendFinding(report, check.finding, "    ");
    }
    report += '\n';
    // Without a scan the report ends here, and neither the interface section nor the warning
    // appears.
    if (!content.interfacesScanned) {
        report += "Schnittstellen: noch nicht gelesen.\n";
        return report;
    }
    report += content.interfaceCaption + ": " + content.addresses + '\n';
    AppendFinding(report, content.interfaces, "    ");
    if (!content.warning.empty()) report += "Warnung: " + content.warning + '\n';
    return report;
}
