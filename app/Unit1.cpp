#include "Unit1.h"

#include <ctime>
#include <initializer_list>

#include "ContinuousTestForm.h"
#include "DiscoveryForm.h"
#include "HistoryOpenForm.h"
#include "IPHelper.h"
#include "LampColors.h"
#include "OverviewForm.h"
#include "RunReport.h"
#include "TestRun.h"
#include "WatchEngine.h"
#include "os.h"
#include "user_files.h"

namespace {
constexpr unsigned kBlinkIntervalMs = 400;
constexpr unsigned kStartupScanDelayMs = 1000;

// Shows a lamp state on a check's lamp. Green is the lamp's on-colour since
// the last reset; red becomes its on-colour first.
void ShowLamp(TALed& led, Lamp lamp) {
    if (lamp == Lamp::Red) led.SetTrueColor(kLampRed);
    led.SetValue(lamp != Lamp::Off);
}

// The busy pointer while a run blocks the window; the usual one after it,
// however the run ends.
class BusyPointer {
  public:
    BusyPointer() { Screen().SetCursor(TCursor::crHourGlass); }
    ~BusyPointer() { Screen().SetCursor(TCursor::crDefault); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};
}  // namespace

TForm1::TForm1()
    : TForm("Form1", "Linkwarter", 241, 321),
      Edit1(*this, "Edit1", {80, 32, 121, 21}, 0),
      Label1(*this, "Label1", {16, 36, 51, 13}, "IP Adresse"),
      Label2(*this, "Label2", {16, 152, 80, 13}, CheckLabel(RunCheck::Winsock)),
      Label3(*this, "Label3", {16, 176, 119, 13}, CheckLabel(RunCheck::Network)),
      Label4(*this, "Label4", {16, 200, 90, 13}, CheckLabel(RunCheck::Internet)),
      Label5(*this, "Label5", {16, 224, 69, 13}, CheckLabel(RunCheck::Ping)),
      Button1(*this, "Button1", {8, 280, 225, 33}, "Starten", 1),
      ALed1(*this, "ALed1", 144, 152),
      ALed2(*this, "ALed2", 144, 176),
      ALed3(*this, "ALed3", 144, 200),
      ALed4(*this, "ALed4", 144, 224),
      Label6(*this, "Label6", {8, 8, 221, 13}, "Teste Verbindung zu einem Netzwerk Baustein"),
      Label7(*this, "Label7", {64, 64, 112, 13}, kInvalidAddressLabel),
      Label8(*this, "Label8", {16, 248, 88, 13}, CheckLabel(RunCheck::Controller)),
      ALed5(*this, "ALed5", 144, 248),
      IdUDPClient80(),
      Label9(*this, "Label9", {176, 200, 43, 13}, kOptionalMark),
      Label10(*this, "Label10", {16, 96, 57, 13}, "Schnittstelle"),
      ALed6(*this, "ALed6", 144, 96),
      Label11(*this, "Label11", {64, 128, 156, 13}, "Paketweiterleitung evtl. unsicher!"),
      Label12(*this, "Label12", {24, 112, 45, 13}, "127.0.0.1") {
    Label7.SetFontStyle(TFontStyle::Bold);
    Label7.SetVisible(false);
    Label9.SetFontColor(clGray);
    Label11.SetFontColor(clGray);
    Label11.SetVisible(false);
    Label12.SetVisible(false);
    ALed6.SetInterval(kBlinkIntervalMs);
    IdUDPClient80.SetPort(kControllerPort);

    // A screen reader names the address box after its label, not its text.
    Edit1.SetAccessibleText(Label1.Caption(), "");
    Button1.SetAccessibleText(Button1.Caption(), "");
    Edit1.OnChange = [this] { Edit1Change(); };
    Button1.OnClick = [this] { Button1Click(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer1.SetInterval(kStartupScanDelayMs);
    Timer1.SetEnabled(true);

    // Every lamp and its labels say why they show what they show.
    record_.interfaces.finding = {"Die Adressen werden eine Sekunde nach dem Start gelesen.", {}};
    for (TControl* control : std::initializer_list<TControl*>{
             &ALed1, &ALed2, &ALed3, &ALed4, &ALed5, &ALed6, &Label2, &Label3, &Label4, &Label5,
             &Label7, &Label8, &Label9, &Label10, &Label11, &Label12})
        control->SetShowHint(true);
    PopupMenu1.Add("Bericht kopieren", [this] { CopyReportClick(); });
    const TShortCut continuousTestKeys = ShortCut('D', ssCtrl);
    PopupMenu1.Add(
        "Dauertest…", [this] { OpenContinuousTest(); }, continuousTestKeys);
    AddShortcut(continuousTestKeys, [this] { OpenContinuousTest(); });
    const TShortCut discoveryKeys = ShortCut('F', ssCtrl);
    PopupMenu1.Add(
        "Geräte suchen…", [this] { OpenDiscovery(); }, discoveryKeys);
    AddShortcut(discoveryKeys, [this] { OpenDiscovery(); });
    const TShortCut historyKeys = ShortCut('O', ssCtrl);
    PopupMenu1.Add(
        "Verlauf öffnen…", [this] { OpenHistory(); }, historyKeys);
    AddShortcut(historyKeys, [this] { OpenHistory(); });
    const TShortCut overviewKeys = ShortCut('U', ssCtrl);
    PopupMenu1.Add(
        "Übersicht…", [this] { OpenOverview(); }, overviewKeys);
    AddShortcut(overviewKeys, [this] { OpenOverview(); });
    ContinuousTestFactory = [](const std::string& address, int port) {
        return std::make_unique<TContinuousTestForm>(address, port);
    };
    WatcherFactory = [this] {
        WatchSettings settings;
        settings.port = IdUDPClient80.Port();
        return std::make_unique<WatchEngine>(settings);
    };
    SetPopupMenu(&PopupMenu1);
    ExplainLamps();
}

void TForm1::ExplainLamps() {
    if (explanationsHeld_) return;
    for (const CheckEntry& entry : kCheckTable) {
        const CheckRecord& check = record_[entry.check];
        std::string why = check.finding.Describe();
        // The echo's lamp leads with where the way to the device breaks.
        if (entry.check == RunCheck::Ping && !record_.path.finding.Text.empty())
            why = record_.path.finding.Text + '\n' + why;
        const auto [lamp, label] = checkControls_[static_cast<std::size_t>(entry.check)];
        lamp->SetHint(why);
        label->SetHint(why);
        lamp->SetAccessibleText(label->Caption(), CheckLampWords(check.verdict) + ". " + why);
    }
    Label9.SetHint(record_[RunCheck::Internet].finding.Describe());
    Label7.SetHint(record_.addressFinding.Describe());
    const std::string interfaces = record_.interfaces.finding.Describe();
    for (TControl* control : std::initializer_list<TControl*>{&ALed6, &Label10, &Label11, &Label12})
        control->SetHint(interfaces);
    ALed6.SetAccessibleText(Label10.Caption(),
                            InterfaceLampWords(record_.interfaces) + ". " + interfaces);
}

std::string TForm1::Report() const {
    return BuildReport(record_, {"Linkwart " PROGRAM_VERSION, LocalTimeText(std::time(nullptr)),
                                 os::ComputerName()});
}

void TForm1::CopyReportClick() {
    Clipboard().SetAsText(Report());
}

TContinuousTestForm* TForm1::OpenContinuousTest() {
    // Read on a record of its own: a valid address leaves the lamps as they are.
    RunRecord reading;
    if (!TestRun(reading).CheckAddress(Edit1.Text()) || !reading.destination) {
        ResetIndicators();
        TestRun(record_).CheckAddress(Edit1.Text());
        Label7.SetVisible(true);
        ExplainLamps();
        return nullptr;
    }
    const std::string address = IpAddrToText(*reading.destination);
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<TContinuousTestForm*>(form);
            open && !open->Reopened() && open->Address() == address) {
            open->BringToFront();
            return open;
        }
    TForm& shown =
        TApplication::Instance().ShowForm(ContinuousTestFactory(address, IdUDPClient80.Port()));
    return static_cast<TContinuousTestForm*>(&shown);
}

TDiscoveryForm& TForm1::OpenDiscovery() {
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<TDiscoveryForm*>(form)) {
            open->BringToFront();
            return *open;
        }
    return static_cast<TDiscoveryForm&>(
        TApplication::Instance().ShowForm(std::make_unique<TDiscoveryForm>(*this)));
}

THistoryOpenForm& TForm1::OpenHistory() {
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<THistoryOpenForm*>(form)) {
            open->BringToFront();
            return *open;
        }
    // Without a folder the list is empty; "Andere Datei…" still opens any file.
    std::string folder;
    try {
        folder = os::SystemUserFiles().StateFolder();
    } catch (const os::FileError&) {
    }
    return static_cast<THistoryOpenForm&>(
        TApplication::Instance().ShowForm(std::make_unique<THistoryOpenForm>(folder)));
}

TOverviewForm& TForm1::OpenOverview() {
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<TOverviewForm*>(form)) {
            open->BringToFront();
            return *open;
        }
    if (!watcher_) watcher_ = WatcherFactory();
    return static_cast<TOverviewForm&>(
        TApplication::Instance().ShowForm(std::make_unique<TOverviewForm>(*watcher_)));
}

void TForm1::ResetIndicators() {
    for (TALed* led : {&ALed1, &ALed2, &ALed3, &ALed4, &ALed5}) led->SetValue(false);
    // ALed3 never turns red, so its colour never needs restoring.
    for (TALed* led : {&ALed1, &ALed2, &ALed4, &ALed5}) led->SetTrueColor(kLampGreen);

    TestRun(record_).Reset();
    ExplainLamps();
}

void TForm1::Edit1Change() {
    ResetIndicators();
    Label7.SetVisible(false);
    record_.address = Edit1.Text();
}

void TForm1::Button1Click() {
    const BusyPointer busy;
    TestRun run(record_);
    {
        // Explained once below, with the address, not once per stage.
        const HeldExplanations held(explanationsHeld_);
        ResetIndicators();
        Timer1Timer();
    }

    const bool valid = run.CheckAddress(Edit1.Text());
    Label7.SetVisible(!valid);
    ExplainLamps();
    if (!valid) return;

    // No socket ends the run here, with the error's box; the controller's
    // lamp says why.
    try {
        run.OpenClient(IdUDPClient80);
    } catch (...) {
        ExplainLamps();
        throw;
    }

    // Each lamp turns green as soon as its check passes.
    ALed1.SetValue(LampOf(run.CheckWinsock()) == Lamp::Green);
    ALed2.SetValue(LampOf(run.CheckNetwork()) == Lamp::Green);
    ALed3.SetValue(LampOf(run.CheckInternet()) == Lamp::Green);
    ALed4.SetValue(LampOf(run.CheckPing()) == Lamp::Green);
    run.ExaminePath();

    // Then the failures turn red, in lamp order; the optional check never
    // fails, so its lamp stays off.
    for (const RunCheck check :
         {RunCheck::Winsock, RunCheck::Network, RunCheck::Internet, RunCheck::Ping})
        if (LampOf(record_[check].verdict) == Lamp::Red)
            ShowLamp(*checkControls_[static_cast<std::size_t>(check)].lamp, Lamp::Red);

    // A refused send shows red at once; the receive still waits, and then
    // only its own failure touches the lamp again.
    const bool sent = run.SendQuery(IdUDPClient80) != Verdict::Failed;
    if (!sent) ShowLamp(ALed5, Lamp::Red);
    const Verdict controller = run.ReceiveReply();
    if (sent || run.ReceiveFailed()) ShowLamp(ALed5, LampOf(controller));
    ExplainLamps();

    IdUDPClient80.SetActive(false);
}

void TForm1::Timer1Timer() {
    // The timer's work is done once: the scan runs again only with each run.
    Timer1.SetEnabled(false);

    TestRun(record_).ScanInterfaces();
    const InterfaceRecord& scan = record_.interfaces;

    Label10.SetCaption(InterfaceCaption(scan.severalInterfaces));
    if (scan.severalInterfaces) {
        ALed6.SetBlink(true);
        ALed6.SetTrueColor(kLampRed);
        ALed6.SetValue(true);
        Label11.SetVisible(true);
    } else {
        ALed6.SetBlink(false);
        ALed6.SetTrueColor(kLampGreen);
        ALed6.SetValue(true);
        Label11.SetVisible(false);
    }

    // With no lines the label keeps its text.
    if (!scan.lines.empty()) Label12.SetCaption(scan.addressesText);
    Label12.SetVisible(true);

    ExplainLamps();
}
