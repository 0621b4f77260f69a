// Every German sentence of the continuous test ("Dauertest"): the report's
// lines, the states, outages and gaps, the controller findings only a series
// has, and the CSV file's errors. Numbers as German writes them (decimal
// comma); times in this computer's time zone (os::LocalCalendarTime, safe on
// any thread). The single run's sentences stay in Catalogue.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "Series.h"
#include "SeriesView.h"

namespace catalogue {

// ---- Numbers and times ------------------------------------------------------

// value with the given decimals and a decimal comma: "0,041", "20,0".
std::string DecimalText(double value, int decimals);
// "0,5 s", "1 s", "10 s".
std::string IntervalText(std::chrono::milliseconds interval);
// A duration rounded to seconds: "22 s", "3 min 5 s", "2 h 3 min", "1 Tag 2 h", "3 Tage".
std::string DurationText(std::int64_t ms);
// Wall-clock texts (ms since 1970 UTC) in local time.
std::string ClockTimeText(std::int64_t wallMs);       // "10:42:07"
std::string DateTimeText(std::int64_t wallMs);        // "11.12.2026 10:42:07"
std::string MinuteDateTimeText(std::int64_t wallMs);  // "11.12.2026 10:42"
std::string ShortDateTimeText(std::int64_t wallMs);   // "11.12. 10:42:07"
// ISO 8601 with milliseconds and the offset from UTC: "2026-12-11T10:42:07.123+01:00".
std::string IsoTimeText(std::int64_t wallMs);
// Whether two instants fall on the same local calendar day.
bool SameLocalDay(std::int64_t wallMs, std::int64_t otherWallMs);

// ---- The series --------------------------------------------------------------

// The chart's spans as the window's list offers them: "1 min", "10 min", "1 h", "alles".
const char* ChartSpanText(ChartSpan span);

const char* ProbeName(Probe probe);  // "Echo", "Controller", "Gateway"
// "erreichbar", "nicht erreichbar", "noch nicht gemessen".
const char* ReachabilityWords(Reachability state);
// "seit 10:42:07 erreichbar"; "noch nicht gemessen" before the first sample.
// since: the time of the last change as the caller shows it.
std::string StateText(Reachability state, const std::string& since);
// "Echo: 120 gesendet, 96 beantwortet, 24 verloren (20,0 %), RTT
// min/Mittel/max/mdev = 0,041/0,062/0,210/0,020 ms"; without the RTT part
// when nothing was answered.
std::string StatsLine(Probe probe, const ProbeStats& stats);

// The report's header.
std::string SeriesTitle();                                            // "Linkwart – Dauertest"
std::string SeriesAddressLine(const std::string& address, int port);  // "Adresse: …, Port 11080"
std::string SeriesStartLine(const std::string& start);                // "Beginn: …"
std::string SeriesIntervalLine(std::chrono::milliseconds interval);   // "Intervall: 1 s"
std::string SeriesCyclesLine(std::uint64_t cycles);                   // "Zyklen: 120"
// "Echo: seit 10:42:07 erreichbar".
std::string StateLine(Probe probe, const std::string& state);

// "Ausfälle: 3".
std::string OutagesLine(std::uint64_t count);
// "Echo: Ausfall 10:42:07–10:42:29 (22 s)"; one going on:
// "Echo: Ausfall seit 10:42:07 (22 s) bis jetzt".
std::string OutageLine(Probe probe, const std::string& from, const std::string& to,
                       std::int64_t durationMs, bool ongoing);
// "Echo: längster Ausfall 10:42:07–10:42:29 (22 s)"; one going on:
// "Echo: längster Ausfall seit 10:42:07 (22 s) bis jetzt".
std::string LongestOutageLine(Probe probe, const std::string& from, const std::string& to,
                              std::int64_t durationMs, bool ongoing);
// The outages no longer listed one by one.
std::string ForgottenOutagesLine(std::uint64_t count);

// "Keine Messung: 2".
std::string GapsLine(std::uint64_t count);
// Why there was none: "Pause", "PC ausgelastet oder im Ruhezustand", ...
const char* GapWords(Gap gap);
// "Keine Messung 10:50:00–10:55:00 (5 min): Pause".
std::string GapLine(Gap gap, const std::string& from, const std::string& to,
                    std::int64_t durationMs);
std::string ForgottenGapsLine(std::uint64_t count);

// "Verspätete Antworten verworfen: 3", "Datagramme anderer Absender verworfen: 2".
std::string LateRepliesLine(std::uint64_t count);
std::string StrangersLine(std::uint64_t count);
// "Letzter Befund Echo: " before the finding's sentence.
std::string LastFindingLabel(Probe probe);

// ---- The PC's side of the way and the outages' causes ----------------------

// An interface the system names none for: "Schnittstelle 3".
std::string InterfaceFallbackName(std::uint32_t index);
// The events' texts (PathEvents.h); ParsePathEventsField reads them back.
std::string LinkDownText(const std::string& interfaceName);  // "eth0: Verbindung getrennt"
std::string LinkUpText(const std::string& interfaceName);    // "eth0: Verbindung wieder da"
// "Adresse 192.168.0.17/24 an eth0 entfernt" / "... hinzugefügt".
std::string AddressRemovedText(const std::string& address, int prefixLength,
                               const std::string& interfaceName);
std::string AddressAddedText(const std::string& address, int prefixLength,
                             const std::string& interfaceName);
// "Route zum Gerät jetzt über 192.168.0.1 (eth1)"; without a gateway
// (empty): "Route zum Gerät jetzt direkt über eth1".
std::string RouteText(const std::string& gateway, const std::string& interfaceName);
std::string RouteLostText();  // "Keine Route zum Gerät"
// "192.168.0.50 beantwortet kein ARP" / "... ARP wieder"; an empty address
// stands for the device: "Das Gerät beantwortet kein ARP".
std::string NeighbourLostText(const std::string& address);
std::string NeighbourBackText(const std::string& address);
// "MAC von 192.168.0.50: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C".
std::string MacChangedText(const std::string& address, const std::string& before,
                           const std::string& after);

// The causes' sentences (OutageCause.h).
std::string CauseLinkDown(const std::string& interfaceName);
std::string CauseAddressRemoved(const std::string& interfaceName);
std::string CauseNoRoute();
std::string CauseMacChanged();
std::string CauseNoArpAnswer();
std::string CauseBeyondGateway();
std::string CauseServiceOnly();
std::string CauseNotOnThisPc();
// An outage's line with its cause: "<line> – <cause>".
std::string OutageWithCause(const std::string& line, const std::string& cause);
// "Adresskonflikt? 192.168.0.50 wurde von zwei Geräten beansprucht: A (Maker), B."
// macs: each MAC's text with its maker where known.
std::string AddressConflictLine(const std::string& address, const std::vector<std::string>& macs);

// ---- Findings of a cycle -----------------------------------------------------

// The query got no reply of its own, only a late one to an earlier query.
std::string QueryOnlyLateReplyText(int waitMs);
// Late replies to earlier queries dropped in this cycle.
std::string QueryLateRepliesFact(std::uint64_t count);
// No thread could be had for the echo beside the query.
Finding EchoNotStarted();
// The echo ended with an error; reason: what it said.
Finding EchoFailed(const std::string& reason);

// ---- The runner and the CSV file --------------------------------------------

// The address given to the continuous test is none.
std::string SeriesAddressInvalid(const std::string& address, const std::string& reason);
std::string SeriesPortInvalid(int port);
// A second run while one is going on.
std::string SeriesAlreadyRunning();
std::string CsvCannotOpen(const std::string& path);
std::string CsvCannotWrite(const std::string& path);

// ---- Reading a saved Verlauf -------------------------------------------------
// What cannot be read names the line (the header is line 1) and the field,
// quoted and cut short: "Zeile 1234: „abc“ ist keine Zeit.".

std::string CsvEmpty();                                 // "Die Datei ist leer."
std::string CsvColumnMissing(const std::string& name);  // "Zeile 1: Die Spalte „zeit“ fehlt."
std::string CsvLineTooLong(std::uint64_t line);
std::string CsvOpenQuote(std::uint64_t line);
std::string CsvTooFewFields(std::uint64_t line);
std::string CsvNotATime(std::uint64_t line, std::string_view text);
std::string CsvNotARoundTrip(std::uint64_t line, std::string_view text);
// "Zeile 7: Echo beantwortet, aber ohne Laufzeit."
std::string CsvRoundTripMissing(std::uint64_t line, Probe probe);
// "Zeile 7: „xyz“ ist kein Ergebnis für Echo."
std::string CsvNotAResult(std::uint64_t line, Probe probe, std::string_view text);
std::string CsvNotALength(std::uint64_t line, std::string_view text);
// A note: the last line, cut off, was left out.
std::string CsvCutLineSkipped(std::uint64_t line);
std::string CsvReadCancelled();
std::string CsvCannotRead(const std::string& path);
// linkwart-check --read: its lines in the help, and its errors.
std::string ReadOptionUsage();
std::string ReadOptionNeedsPath();
std::string ReadOptionTakesNoAddress();
std::string ReadOptionOnlyText();

}  // namespace catalogue
