// The main window: its controls, the test run and the interface display.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Finding.h"
#include "IdUDPClient.h"
#include "RunRecord.h"
#include "Watcher.h"
#include "vcl.h"

class TContinuousTestForm;
class TDiscoveryForm;
class THistoryOpenForm;
class TOverviewForm;

class TForm1 : public TForm {
  public:
    TForm1();

    // Controls in the order the window declares them.
    TEdit Edit1;
    TLabel Label1;
    TLabel Label2;
    TLabel Label3;
    TLabel Label4;
    TLabel Label5;
    TButton Button1;
    TThemeManager ThemeManager1;
    TALed ALed1;
    TALed ALed2;
    TALed ALed3;
    TALed ALed4;
    TLabel Label6;
    TLabel Label7;
    TLabel Label8;
    TALed ALed5;
    TIdUDPClient IdUDPClient80;
    TLabel Label9;
    TLabel Label10;
    TALed ALed6;
    TLabel Label11;
    TTimer Timer1;
    TLabel Label12;

    void Button1Click();
    void Edit1Change();
    void Timer1Timer();
    void ResetIndicators();

    // The context menu with "Bericht kopieren".
    TPopupMenu PopupMenu1;
    // The plain-text report of the window as it is now.
    std::string Report() const;
    void CopyReportClick();

    // "Dauertest…": a Dauertest window for the typed address, or the one
    // already open for it, brought to the front. A malformed address opens
    // nothing and is shown as "Starten" shows it; returns null then.
    TContinuousTestForm* OpenContinuousTest();
    // Makes a new Dauertest window for an address and the controller's
    // port; a test hands one that sends nothing beyond loopback.
    std::function<std::unique_ptr<TContinuousTestForm>(const std::string& address, int port)>
        ContinuousTestFactory;
    // "Geräte suchen…": the search window, opened (it starts searching at
    // once) or, when open, brought to the front.
    TDiscoveryForm& OpenDiscovery();
    // "Verlauf öffnen…": the list of kept Verlauf files, opened or, when
    // open, brought to the front.
    THistoryOpenForm& OpenHistory();
    // "Übersicht…": the overview of many devices, opened or, when open,
    // brought to the front.
    TOverviewForm& OpenOverview();
    // Makes what watches the overview's devices, once, when it first opens;
    // it lives as long as this window.
    std::function<std::unique_ptr<Watcher>()> WatcherFactory;

    // What the last run and the last interface scan saw; the lamps' hints,
    // their accessible texts and the report are drawn from it.
    const RunRecord& Record() const { return record_; }

    const Finding& FindingOf(RunCheck check) const { return record_[check].finding; }
    const Finding& AddressFinding() const { return record_.addressFinding; }
    const Finding& InterfaceFinding() const { return record_.interfaces.finding; }

  private:
    // Hints and accessible texts from the record.
    void ExplainLamps();

    // The lamp and label of each check, in the order of the check table.
    struct CheckControls {
        TALed* lamp;
        TLabel* label;
    };
    const std::array<CheckControls, kRunCheckCount> checkControls_{{{&ALed1, &Label2},
                                                                    {&ALed2, &Label3},
                                                                    {&ALed3, &Label4},
                                                                    {&ALed4, &Label5},
                                                                    {&ALed5, &Label8}}};
    RunRecord record_;
    bool explanationsHeld_ = false;
    std::unique_ptr<Watcher> watcher_;
    // Holds ExplainLamps back for a scope; nothing is drawn on leaving it.
    struct HeldExplanations {
        explicit HeldExplanations(bool& held) : held_(held) { held_ = true; }
        ~HeldExplanations() { held_ = false; }
        HeldExplanations(const HeldExplanations&) = delete;
        HeldExplanations& operator=(const HeldExplanations&) = delete;
        bool& held_;
    };
};
