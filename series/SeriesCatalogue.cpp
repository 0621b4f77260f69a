/*
 * Builds the German texts of the continuous test: number and time formatting first, then sentences
 * assembled from their arguments. Times arrive as milliseconds since 1970, are turned into
 * calendar fields by os::LocalCalendarTime and written with snprintf. IsoTimeText finds the UTC
 * offset by comparing a local and a UTC calendar of the same second. The sentence builders only
 * concatenate strings and the anonymous namespace helpers, keep no state and can be called in any
 * order.
 */
#include "SeriesCatalogue.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Catalogue.h"
#include "TextForms.h"
#include "local_time.h"

namespace catalogue {

namespace {

// Division rounded toward negative infinity, since C++ `/` truncates toward zero: FloorDiv(-1500,
// 1000) has quotient -1, and -1000 > -1500, so it gives -2. The correction assumes a positive
// divisor; the calls here pass only 400 and 1000.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    const std::int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March so that the leap day comes last in a year; January and February
    // belong to the year before. For 1970-01-01 the year becomes 1969.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    // Month index 0 for March up to 11 for February; (153*m+2)/5 is that month's first day in the
    // March-based year. January: m=10, 1532/5 = 306.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced for 1970-01-01: era 4, yearOfEra 369, dayOfEra 369*365+92-3+306 = 135080, then
    // 4*146097+135080 = 719468, minus 719468 gives day 0.
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t SecondsOf(const std::tm& calendar) {
    // Reads a broken-down calendar as if it were UTC and returns its seconds since 1970 with no
    // time-zone lookup. tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
    return DaysFromCivil(calendar.tm_year + 1900LL, calendar.tm_mon + 1, calendar.tm_mday) * 86400 +
           calendar.tm_hour * 3600LL + calendar.tm_min * 60LL + calendar.tm_sec;
}

std::tm LocalOf(std::int64_t wallMs) {
    // Whole seconds by floor division, so an instant before 1970 such as -1 ms lies in second -1,
    // not 0.
    return os::LocalCalendarTime(static_cast<std::time_t>(FloorDiv(wallMs, 1000)));
}

std::string Format(const char* pattern, int a, int b, int c) {
    // 32 bytes hold every pattern used in this file; snprintf cuts anything longer and still ends
    // the text.
    char text[32];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string Count(std::uint64_t count) {
    return std::to_string(count);
}

}  // namespace

// ---- Numbers and times ------------------------------------------------------

std::string DecimalText(double value, int decimals) {
    // Halves away from zero, and no "-0,0": rounded here, written by DecimalComma.
    double scale = 1;
    // scale is 10 to the power of decimals; zero or negative decimals leave it at 1.
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The magnitude is rounded so that halves go away from zero for both signs: 2.25 with one
    // decimal is 22.5, rounded to 23, so 2.3; -2.25 gives -2.3.
    const double scaled = std::round(std::fabs(value) * scale);
    // A value that rounds to zero is passed as plain 0.0, dropping its sign: -0.04 with one
    // decimal becomes 0.0, not -0.0.
    return DecimalComma(scaled == 0 ? 0.0 : std::copysign(scaled / scale, value), decimals);
}

std::string IntervalText(std::chrono::milliseconds interval) {
    // Milliseconds to seconds as a double, 500 ms giving 0.5, before TrimmedDecimalComma writes
    // it.
    return TrimmedDecimalComma(static_cast<double>(interval.count()) / 1000.0) + " s";
}

std::string DurationText(std::int64_t ms) {
    // Rounds half up to whole seconds, and zero or negative input gives 0: 1499 ms is 1 s, 1500 ms
    // is 2 s.
    const std::int64_t seconds = ms <= 0 ? 0 : (ms + 500) / 1000;
    const auto part = [](std::int64_t value, const char* unit) {
        return std::to_string(value) + " " + unit;
    };
    // At most two units are shown, the largest and the one below it; smaller units are cut off,
    // not rounded, and a zero second unit is left out. 3725000 ms is 3725 s, shown as 1 h 2 min
    // with the 5 s dropped.
    if (seconds < 60) return part(seconds, "s");
    if (seconds < 3600) {
        std::string text = part(seconds / 60, "min");
        if (seconds % 60 != 0) text += " " + part(seconds % 60, "s");
        return text;
    }
    if (seconds < 86400) {
        std::string text = part(seconds / 3600, "h");
        if (seconds % 3600 / 60 != 0) text += " " + part(seconds % 3600 / 60, "min");
        return text;
    }
    const std::int64_t days = seconds / 86400;
    // Singular only for exactly one day. 90061 s is 1 day with 3661 s over, shown as 1 Tag 1 h.
    std::string text = std::to_string(days) + (days == 1 ? " Tag" : " Tage");
    if (seconds % 86400 / 3600 != 0) text += " " + part(seconds % 86400 / 3600, "h");
    return text;
}

std::string ClockTimeText(std::int64_t wallMs) {
    const std::tm local = LocalOf(wallMs);
    return Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

std::string DateTimeText(std::int64_t wallMs) {
    const std::tm local = LocalOf(wallMs);
    // The time part comes from ClockTimeText, which converts the same instant again.
    return Format("%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900) + " " +
           ClockTimeText(wallMs);
}

std::string MinuteDateTimeText(std::int64_t wallMs) {
    const std::tm local = LocalOf(wallMs);
    // The date as in DateTimeText, then hours and minutes only; the 0 fills Format's unused third
    // slot.
    return Format("%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900) + " " +
           Format("%02d:%02d", local.tm_hour, local.tm_min, 0);
}

std::string ShortDateTimeText(std::int64_t wallMs) {
    const std::tm local = LocalOf(wallMs);
    // Day and month without the year; the 0 fills Format's unused third slot.
    return Format("%02d.%02d.", local.tm_mday, local.tm_mon + 1, 0) + " " + ClockTimeText(wallMs);
}

std::string IsoTimeText(std::int64_t wallMs) {
    // Floor division keeps the millisecond part within 0..999 before 1970 too: -1 ms is second -1
    // with 999 ms.
    const std::int64_t seconds = FloorDiv(wallMs, 1000);
    const auto milliseconds = static_cast<int>(wallMs - seconds * 1000);
    // Both calendars come from the same whole second, so their difference is the zone's offset at
    // that instant, daylight saving included.
    const std::tm local = os::LocalCalendarTime(static_cast<std::time_t>(seconds));
    const std::tm utc = os::UtcCalendarTime(static_cast<std::time_t>(seconds));
    // The offset from the two calendars of one instant, without mktime,
    // which reads the time zone behind other threads' backs.
    const std::int64_t offset = SecondsOf(local) - SecondsOf(utc);
    // The sign is written on its own, so minutes come from the magnitude: -19800 s gives 330
    // minutes, written -05:30, and +3600 s gives +01:00. The hour is taken modulo 100 to stay
    // within two digits.
    const auto offsetMinutes = static_cast<int>((offset < 0 ? -offset : offset) / 60);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, milliseconds, offset < 0 ? '-' : '+',
                  offsetMinutes / 60 % 100, offsetMinutes % 60);
    return text;
}

bool SameLocalDay(std::int64_t wallMs, std::int64_t otherWallMs) {
    const std::tm one = LocalOf(wallMs);
    const std::tm other = LocalOf(otherWallMs);
    // Compares year and day of year in local time, so two instants a minute apart on either side
    // of local midnight are different days.
    return one.tm_year == other.tm_year && one.tm_yday == other.tm_yday;
}

// ---- The series --------------------------------------------------------------

const char* ChartSpanText(ChartSpan span) {
    // A value outside the four enumerators falls through to the empty string after the switch.
    switch (span) {
        case ChartSpan::OneMinute:
            return "1 min";
        case ChartSpan::TenMinutes:
            return "10 min";
        case ChartSpan::OneHour:
            return "1 h";
        case ChartSpan::Everything:
            return "alles";
    }
    return "";
}

const char* ProbeName(Probe probe) {
    // A value outside the three probes gives an empty name, and the lines built from it then begin
    // with ": ".
    switch (probe) {
        case Probe::Echo:
            return "Echo";
        case Probe::Controller:
            return "Controller";
        case Probe::Gateway:
            return "Gateway";
    }
    return "";
}

const char* ReachabilityWords(Reachability state) {
    // Unknown breaks out to share the final return with any value outside the enumerators, so both
    // read as not yet measured.
    switch (state) {
        case Reachability::Reachable:
            return "erreichbar";
        case Reachability::Unreachable:
            return "nicht erreichbar";
        case Reachability::Unknown:
            break;
    }
    return "noch nicht gemessen";
}

std::string StateText(Reachability state, const std::string& since) {
    // Unknown ignores since, as there is no change time to show yet.
    if (state == Reachability::Unknown) return ReachabilityWords(state);
    return "seit " + since + " " + ReachabilityWords(state);
}

std::string StatsLine(Probe probe, const ProbeStats& stats) {
    // Counts are written as plain digits and the loss share with one decimal, e.g. 20,0.
    std::string line = std::string(ProbeName(probe)) + ": " + Count(stats.sent) + " gesendet, " +
                       Count(stats.answered) + " beantwortet, " + Count(stats.lost) +
                       " verloren (" + DecimalText(stats.LossPercent(), 1) + " %)";
    // The round-trip part is appended only when roundTrip holds a value; its four figures get
    // three decimals each.
    if (stats.roundTrip) {
        const RoundTripStats& trip = *stats.roundTrip;
        line += ", RTT min/Mittel/max/mdev = " + DecimalText(trip.minMs, 3) + "/" +
                DecimalText(trip.meanMs, 3) + "/" + DecimalText(trip.maxMs, 3) + "/" +
                DecimalText(trip.mdevMs, 3) + " ms";
    }
    return line;
}

std::string SeriesTitle() {
    return "Linkwart – Dauertest";
}

std::string SeriesAddressLine(const std::string& address, int port) {
    return "Adresse: " + address + ", Port " + std::to_string(port);
}

std::string SeriesStartLine(const std::string& start) {
    return "Beginn: " + start;
}

std::string SeriesIntervalLine(std::chrono::milliseconds interval) {
    return "Intervall: " + IntervalText(interval);
}

std::string SeriesCyclesLine(std::uint64_t cycles) {
    return "Zyklen: " + Count(cycles);
}

std::string StateLine(Probe probe, const std::string& state) {
    return std::string(ProbeName(probe)) + ": " + state;
}

std::string OutagesLine(std::uint64_t count) {
    return "Ausfälle: " + Count(count);
}

std::string OutageLine(Probe probe, const std::string& from, const std::string& to,
                       std::int64_t durationMs, bool ongoing) {
    // ongoing picks the open form, which leaves to unused; the duration appears in both forms.
    const std::string name = std::string(ProbeName(probe)) + ": Ausfall ";
    const std::string duration = " (" + DurationText(durationMs) + ")";
    if (ongoing) return name + "seit " + from + duration + " bis jetzt";
    return name + from + "–" + to + duration;
}

std::string LongestOutageLine(Probe probe, const std::string& from, const std::string& to,
                              std::int64_t durationMs, bool ongoing) {
    // The same two shapes as OutageLine, under another label.
    const std::string name = std::string(ProbeName(probe)) + ": längster Ausfall ";
    const std::string duration = " (" + DurationText(durationMs) + ")";
    if (ongoing) return name + "seit " + from + duration + " bis jetzt";
    return name + from + "–" + to + duration;
}

std::string ForgottenOutagesLine(std::uint64_t count) {
    // Singular only for a count of exactly one; zero takes the plural.
    return "Dazu " + Count(count) + (count == 1 ? " früherer Ausfall" : " frühere Ausfälle") +
           ", nicht mehr einzeln gespeichert.";
}

std::string GapsLine(std::uint64_t count) {
    return "Keine Messung: " + Count(count);
}

const char* GapWords(Gap gap) {
    switch (gap) {
        case Gap::Pause:
            return "Pause";
        case Gap::Late:
            return "PC ausgelastet oder im Ruhezustand";
        case Gap::ClockJump:
            return "Ruhezustand oder Uhr verstellt";
        case Gap::Unknown:
            return "Grund nicht gespeichert";
        case Gap::None:
            break;
    }
    // Reached by Gap::None and by any value outside the enumerators.
    return "keine Lücke";
}

std::string GapLine(Gap gap, const std::string& from, const std::string& to,
                    std::int64_t durationMs) {
    // The gap's reason comes last, after the duration in brackets.
    return "Keine Messung " + from + "–" + to + " (" + DurationText(durationMs) +
           "): " + GapWords(gap);
}

std::string ForgottenGapsLine(std::uint64_t count) {
    // Singular only for exactly one, as in ForgottenOutagesLine.
    return "Dazu " + Count(count) + (count == 1 ? " frühere Lücke" : " frühere Lücken") +
           ", nicht mehr einzeln gespeichert.";
}

std::string LateRepliesLine(std::uint64_t count) {
    return "Verspätete Antworten verworfen: " + Count(count);
}

std::string StrangersLine(std::uint64_t count) {
    return "Datagramme anderer Absender verworfen: " + Count(count);
}

std::string LastFindingLabel(Probe probe) {
    return std::string("Letzter Befund ") + ProbeName(probe) + ": ";
}

// ---- The PC's side of the way and the outages' causes ----------------------

std::string InterfaceFallbackName(std::uint32_t index) {
    return "Schnittstelle " + std::to_string(index);
}

std::string LinkDownText(const std::string& interfaceName) {
    return interfaceName + ": Verbindung getrennt";
}

std::string LinkUpText(const std::string& interfaceName) {
    return interfaceName + ": Verbindung wieder da";
}

std::string AddressRemovedText(const std::string& address, int prefixLength,
                               const std::string& interfaceName) {
    return "Adresse " + address + "/" + std::to_string(prefixLength) + " an " + interfaceName +
           " entfernt";
}

std::string AddressAddedText(const std::string& address, int prefixLength,
                             const std::string& interfaceName) {
    return "Adresse " + address + "/" + std::to_string(prefixLength) + " an " + interfaceName +
           " hinzugefügt";
}

std::string RouteText(const std::string& gateway, const std::string& interfaceName) {
    // An empty gateway means the route reaches the device without one, so only the interface is
    // named.
    if (gateway.empty()) return "Route zum Gerät jetzt direkt über " + interfaceName;
    return "Route zum Gerät jetzt über " + gateway + " (" + interfaceName + ")";
}

std::string RouteLostText() {
    return "Keine Route zum Gerät";
}

std::string NeighbourLostText(const std::string& address) {
    // An empty address names the device itself; any other address is inserted as given.
    return (address.empty() ? std::string("Das Gerät") : address) + " beantwortet kein ARP";
}

std::string NeighbourBackText(const std::string& address) {
    return (address.empty() ? std::string("Das Gerät") : address) + " beantwortet ARP wieder";
}

std::string MacChangedText(const std::string& address, const std::string& before,
                           const std::string& after) {
    // Without an address the sentence speaks of the device's MAC; before and after are inserted
    // unchanged.
    return (address.empty() ? std::string("MAC des Geräts") : "MAC von " + address) + ": " +
           before + " → " + after;
}

std::string CauseLinkDown(const std::string& interfaceName) {
    return "Die Verbindung dieses PCs (" + interfaceName + ") war getrennt.";
}

std::string CauseAddressRemoved(const std::string& interfaceName) {
    return "Die Adresse dieses PCs an " + interfaceName + " war entfernt.";
}

std::string CauseNoRoute() {
    return "Dieser PC hatte keine Route zum Gerät.";
}

std::string CauseMacChanged() {
    return "Die MAC-Adresse des Geräts wechselte: Vermutlich ein Adresskonflikt oder ein "
           "getauschtes Gerät.";
}

std::string CauseNoArpAnswer() {
    return "Das Gerät (oder das Gateway) beantwortete kein ARP: ausgeschaltet, Kabel, Switch.";
}

std::string CauseBeyondGateway() {
    return "Das Gateway antwortete weiter: Die Störung liegt hinter dem Gateway.";
}

std::string CauseServiceOnly() {
    return "Das Gerät antwortete auf Ping, der Controller-Dienst nicht: Dienst neu gestartet "
           "oder überlastet?";
}

std::string CauseNotOnThisPc() {
    return "Keine Ursache auf diesem PC erkennbar.";
}

std::string OutageWithCause(const std::string& line, const std::string& cause) {
    return line + " – " + cause;
}

std::string AddressConflictLine(const std::string& address, const std::vector<std::string>& macs) {
    const std::size_t count = macs.size();
    // Two and three are written as words, other counts as digits: four MACs give 4.
    const std::string number = count == 2 ? "zwei" : count == 3 ? "drei" : std::to_string(count);
    std::string line =
        "Adresskonflikt? " + address + " wurde von " + number + " Geräten beansprucht: ";
    // Joins the MAC texts with ", ", none before the first; the sentence ends with a full stop.
    for (std::size_t i = 0; i < count; ++i) line += (i == 0 ? "" : ", ") + macs[i];
    return line + ".";
}

// ---- Findings of a cycle -----------------------------------------------------

std::string QueryOnlyLateReplyText(int waitMs) {
    return "Keine Antwort innerhalb von " + std::to_string(waitMs) +
           " ms, nur eine verspätete auf eine frühere Anfrage.";
}

std::string QueryLateRepliesFact(std::uint64_t count) {
    // Exactly one late reply gets its own sentence with the number as a word; any other count uses
    // digits and the plural.
    if (count == 1) return "Eine verspätete Antwort auf eine frühere Anfrage verworfen.";
    return Count(count) + " verspätete Antworten auf frühere Anfragen verworfen.";
}

Finding EchoFailed(const std::string& reason) {
    // The general sentence from EchoFailedText, with reason as the single element of the Finding's
    // second member.
    return {EchoFailedText(), {reason}};
}

Finding EchoNotStarted() {
    // The second member stays empty: the sentence is the whole finding.
    return {"Das Echo ließ sich nicht starten: Das System gibt keinen weiteren Thread.", {}};
}

// ---- The runner and the CSV file --------------------------------------------

std::string SeriesAddressInvalid(const std::string& address, const std::string& reason) {
    return "Keine gültige Adresse für den Dauertest: „" + address + "“ (" + reason + ").";
}

std::string SeriesPortInvalid(int port) {
    // The port is shown as given, followed by the accepted range 1 to 65535.
    return "Kein gültiger Port für den Dauertest: " + std::to_string(port) + " (1 bis 65535).";
}

std::string SeriesAlreadyRunning() {
    return "Der Dauertest läuft schon.";
}

std::string CsvCannotOpen(const std::string& path) {
    return "Die Datei „" + path +
           "“ lässt sich nicht zum Schreiben öffnen: Ordner und Schreibrechte prüfen.";
}

std::string CsvCannotWrite(const std::string& path) {
    return "Schreiben in die Datei „" + path +
           "“ fehlgeschlagen: Ist der Datenträger voll oder nicht mehr verbunden?";
}

// ---- Reading a saved Verlauf -------------------------------------------------

namespace {

// A field as the sentence quotes it: control bytes as "?", cut after 40
// bytes at a character's start.
std::string Quoted(std::string_view text) {
    // Once 40 bytes are kept, the next byte that starts a character ends the text with an
    // ellipsis. UTF-8 continuation bytes (top bits 10) are still appended, so a multi-byte
    // character is never split and the result may run a few bytes past 40.
    constexpr std::size_t kMax = 40;
    std::string shown;
    for (const char c : text) {
        if (shown.size() >= kMax && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // The ellipsis is added only when more text follows; a field of exactly 40 bytes is
            // shown whole.
            shown += "…";
            break;
        }
        // Bytes below 0x20 and DEL become '?', so a tab or line break inside the field keeps the
        // message on one line; bytes from 0x80 up pass unchanged.
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    return "„" + shown + "“";
}

std::string LineText(std::uint64_t line) {
    // The prefix of the per-line read errors below.
    return "Zeile " + std::to_string(line) + ": ";
}

}  // namespace

std::string CsvEmpty() {
    return "Die Datei ist leer.";
}

std::string CsvColumnMissing(const std::string& name) {
    return LineText(1) + "Die Spalte „" + name + "“ fehlt.";
}

std::string CsvLineTooLong(std::uint64_t line) {
    return LineText(line) + "Die Zeile ist zu lang.";
}

std::string CsvOpenQuote(std::uint64_t line) {
    return LineText(line) + "Ein Anführungszeichen ist nicht geschlossen.";
}

std::string CsvTooFewFields(std::uint64_t line) {
    return LineText(line) + "Es fehlen Felder.";
}

std::string CsvNotATime(std::uint64_t line, std::string_view text) {
    return LineText(line) + Quoted(text) + " ist keine Zeit.";
}

std::string CsvNotARoundTrip(std::uint64_t line, std::string_view text) {
    return LineText(line) + Quoted(text) + " ist keine Laufzeit.";
}

std::string CsvRoundTripMissing(std::uint64_t line, Probe probe) {
    return LineText(line) + std::string(ProbeName(probe)) + " beantwortet, aber ohne Laufzeit.";
}

std::string CsvNotAResult(std::uint64_t line, Probe probe, std::string_view text) {
    return LineText(line) + Quoted(text) + " ist kein Ergebnis für " + ProbeName(probe) + ".";
}

std::string CsvNotALength(std::uint64_t line, std::string_view text) {
    return LineText(line) + Quoted(text) + " ist keine Antwortlänge.";
}

std::string CsvCutLineSkipped(std::uint64_t line) {
    // Unlike the errors, it names the line inside the sentence rather than with LineText's prefix.
    return "Zeile " + std::to_string(line) + " ist unvollständig und wurde ausgelassen.";
}

std::string CsvReadCancelled() {
    return "Das Lesen wurde abgebrochen.";
}

std::string CsvCannotRead(const std::string& path) {
    return "Die Datei „" + path + "“ lässt sich nicht lesen.";
}

std::string ReadOptionUsage() {
    // Each line is padded to the help's column and ends with a newline, so the text joins the
    // other options' lines.
    return "      --read DATEI         einen gespeicherten Verlauf lesen und seine Statistik\n"
           "                           und Ausfälle ausgeben wie eine Prüfung (ohne Adresse;\n"
           "                           -w/-c, --json und --prometheus wie dort)\n";
}

std::string ReadOptionNeedsPath() {
    return "Option --read braucht einen Dateinamen";
}

std::string ReadOptionTakesNoAddress() {
    return "--read liest nur die Datei und nimmt keine Adresse";
}

std::string ReadOptionOnlyText() {
    return "--read liest eine Datei und schreibt keine: ohne --csv";
}

}  // namespace catalogue
