/*
 * Builds the plain-text report from a RunRecord, along with the lamp states in words, reading only
 * the record and fixed tables. BuildReport writes the header, then either the address problem or a
 * not-yet-run line, then each check of kCheckTable in table order with its finding, then the path
 * section when it was examined, and the interface section last. AppendFinding gives every finding
 * the same shape: a text line followed by indented fact lines.
 */
#include "RunReport.h"

#include <algorithm>
#include <cstdlib>

#include "local_time.h"

std::string CheckLampWords(Verdict verdict) {
    const Lamp lamp = LampOf(verdict);
    // An off lamp is said alone; every other lamp is followed by its verdict's words.
    if (lamp == Lamp::Off) return LampWords(lamp);
    return std::string(LampWords(lamp)) + ", " + VerdictWords(verdict);
}

std::string InterfaceLampWords(const InterfaceRecord& interfaces) {
    if (!interfaces.scanned) return "aus";
    return interfaces.severalInterfaces ? "blinkt rot" : "grün";
}

const char* InterfaceCaption(bool severalInterfaces) {
    return severalInterfaces ? "Mehrfachschnittstellen" : "Schnittstelle";
}

std::string LocalTimeText(std::time_t when) {
    std::tm local = os::LocalCalendarTime(when);
    std::tm utc = os::UtcCalendarTime(when);
    // The offset: the same instant read back as local time both ways.
    utc.tm_isdst = local.tm_isdst;
    // mktime may normalise its argument, so the copy keeps local intact for strftime.
    std::tm localCopy = local;
    const long offset =
        static_cast<long>(std::difftime(std::mktime(&localCopy), std::mktime(&utc)));
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Offsets stay within a day; the clamp only keeps the text short.
    const int minutes = static_cast<int>(std::min(std::labs(offset) / 60, 24L * 60 - 1));
    // Correct for 0 to 99, which the clamp ensures for both hours and minutes.
    const auto twoDigits = [](int value) {
        return std::string(1, static_cast<char>('0' + value / 10)) +
               static_cast<char>('0' + value % 10);
    };
    // A negative offset such as -18000 s gives 300 minutes and the text -05:00.
    return std::string(text) + (offset < 0 ? '-' : '+') + twoDigits(minutes / 60) + ':' +
           twoDigits(minutes % 60);
}

namespace {
// The text line comes first, then each fact on its own line behind the indent.
void AppendFinding(std::string& report, const Finding& finding, const char* indent) {
    report += finding.Text;
    report += '\n';
    for (const std::string& fact : finding.Facts) report += indent + fact + '\n';
}
}  // namespace

std::string BuildReport(const RunRecord& record, const ReportHeader& header) {
    std::string report = header.program + " – Bericht\n";
    report += "Zeit: " + header.time + '\n';
    report += "Computer: " + header.computer + '\n';
    report += "Eingegebene Adresse: " + (record.address.empty() ? "(leer)" : record.address) + '\n';
    report += '\n';
    if (record.addressProblem)
        report += std::string(kInvalidAddressLabel) + ": " + *record.addressProblem + '\n';
    else if (!record.ran)
        report += "Noch keine Prüfung seit dem Start oder der letzten Eingabe.\n";
    // Every check is listed, NotChecked ones included, in table order.
    for (const CheckEntry& entry : kCheckTable) {
        std::string label = entry.label;
        // The optional check's label in the window carries the word beside it.
        if (entry.negative == Verdict::Off) label += std::string(" ") + kOptionalMark;
        report += label + ": " + VerdictWords(record[entry.check].verdict) + " – ";
        AppendFinding(report, record[entry.check].finding, "    ");
    }
    if (record.path.examined) {
        report += '\n';
        report += "Weg zum Gerät: ";
        Finding path = record.path.finding;
        // An examined path without a sentence still gets a text line, so its facts have a heading.
        if (path.Text.empty()) path.Text = "ohne Befund.";
        AppendFinding(report, path, "    ");
    }
    report += '\n';
    const InterfaceRecord& interfaces = record.interfaces;
    // Without a scan the report ends here, with no interface finding and no warning.
    if (!interfaces.scanned) {
        report += "Schnittstellen: noch nicht gelesen.\n";
        return report;
    }
    report += std::string(InterfaceCaption(interfaces.severalInterfaces)) + ": " +
              (interfaces.addressesText.empty() ? "(keine)" : interfaces.addressesText) + '\n';
    AppendFinding(report, interfaces.finding, "    ");
    if (interfaces.severalInterfaces)
        report += std::string("Warnung: ") + kSeveralInterfacesWarning + '\n';
    return report;
}
