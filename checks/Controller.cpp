#include "Controller.h"

void ShowControllerVerdict(TALed& led, Verdict verdict) {
    if (verdict == Verdict::Failed) {
        led.SetTrueColor(clRed);
        led.SetValue(true);
        return;
    }
    led.SetValue(verdict == Verdict::Passed);
}

void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, int waitMs) {
    Finding ignored;
    QueryController(client, led, address, ignored, waitMs);
}

void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, Finding& finding,
                     int waitMs) {
    ControllerQuery query(client, address);
    // A refused send shows red at once; the receive still waits, and then
    // only its own failure touches the lamp again.
    const bool sent = query.Send();
    if (!sent) ShowControllerVerdict(led, Verdict::Failed);
    const Verdict verdict = query.Receive(waitMs);
    if (sent || query.ReceiveFailed()) ShowControllerVerdict(led, verdict);
    finding = query.finding();
}
