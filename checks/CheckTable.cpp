/*
 * Turns lamps and verdicts into fixed texts: the lamp's script key, the lamp in German words, and
 * the verdict in German words.
 */
#include "CheckTable.h"

const char* LampKey(Lamp lamp) {
    switch (lamp) {
        case Lamp::Green:
            return "green";
        case Lamp::Red:
            return "red";
        case Lamp::Off:
            break;
    }
    // Off, and any value cast into Lamp outside its three members, gives "off".
    return "off";
}

const char* LampWords(Lamp lamp) {
    switch (lamp) {
        case Lamp::Green:
            return "grün";
        case Lamp::Red:
            return "rot";
        case Lamp::Off:
            break;
    }
    return "aus";
}

const char* VerdictWords(Verdict verdict) {
    switch (verdict) {
        case Verdict::NotChecked:
            return "nicht geprüft";
        case Verdict::Passed:
            return "bestanden";
        case Verdict::Failed:
            return "fehlgeschlagen";
        case Verdict::Off:
            return "aus";
    }
    // Reached only for a value outside the four verdicts, and then the text is empty.
    return "";
}
