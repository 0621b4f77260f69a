/*
 * Runs a search of the PC's own networks on a worker and shows its news in a sizeable window.
 * StartDiscovery builds the plan from the address table, asks before large subnets, and gives the
 * worker three callbacks. Each callback stores its news under newsMutex_ and queues at most one
 * ShowNews onto the window's thread, which swaps the news out and shows it. A search number lets
 * news of an earlier search be dropped. From the list a chosen address goes to the main window, a
 * Dauertest or the overview, or the whole list is copied as tab-separated text.
 */
#include "DiscoveryForm.h"

#include <algorithm>

#include "ContinuousTestForm.h"
#include "DiscoveryCatalogue.h"
#include "IPHelper.h"
#include "OverviewForm.h"
#include "TextForms.h"
#include "Unit1.h"
#include "os.h"

namespace {

// Wide enough that each column of a typical row reads in full.
constexpr int kClientWidth = 880;
constexpr int kClientHeight = 400;
constexpr int kMargin = 8;
constexpr int kWatchAllWidth = 170;

std::string RoundTripText(const std::optional<double>& ms) {
    // No round trip measured gives an empty cell; otherwise the value with two decimals, e.g.
    // 1.234 is shown with two places and " ms".
    return ms ? DecimalComma(*ms, 2) + " ms" : std::string();
}

// "5 Bytes: 21 01 02 03 04", as the controller's finding shows them.
std::string ReplyText(const discovery::Responder& responder) {
    // A responder of class NoService sent no reply, so its cell stays empty.
    if (responder.kind == discovery::ResponderClass::NoService) return std::string();
    // Only the bytes held in replyStart can be shown, while replyLength counts the whole reply;
    // e.g. a 40-byte reply with 16 held shows "40", then 16 bytes, then " …".
    const std::size_t shown = std::min(responder.replyLength, responder.replyStart.size());
    std::string text =
        std::to_string(responder.replyLength) + " " +
        catalogue::QueryBytesFact(responder.replyStart.data(), static_cast<int>(shown));
    if (responder.replyLength > shown) text += " …";
    return text;
}

// full: the class's whole sentence, for the copied list; the list's
// column has room for its short form only.
std::vector<std::string> RowOf(const discovery::Responder& responder, bool full) {
    // The subnet, followed by " an " and the interface's name when that is known.
    std::string where = responder.subnet;
    if (!responder.interfaceName.empty()) where += " an " + responder.interfaceName;
    std::string kind = full ? catalogue::DiscoveryClassText(responder.kind)
                            : catalogue::DiscoveryClassShortText(responder.kind);
    // Only the full sentence gets the hint for a foreign subnet; the list's column has no room for
    // it.
    if (full && responder.kind == discovery::ResponderClass::ForeignSubnet)
        kind += ": " + catalogue::DiscoveryForeignHint(responder.subnet);
    // A conflict is marked in both forms: the copied list gets the catalogue's sentence, the
    // column a short suffix.
    if (responder.Conflict())
        kind += full ? " – " + catalogue::DiscoveryConflictText(responder) : ", Adresskonflikt?";
    // The cells' order must match kColumns, whose captions ListText also writes as its header
    // line.
    return {IpAddrToText(responder.address),
            kind,
            where,
            RoundTripText(responder.roundTripMs),
            ReplyText(responder),
            responder.mac ? MacText(*responder.mac) : std::string(),
            responder.maker};
}

// Captions and pixel widths of the seven columns; RowOf fills its cells in the same order.
const std::vector<TListView::TListColumn> kColumns = {
    {"Adresse", 95},  {"Art", 105}, {"Netz", 150},      {"Antwortzeit", 75},
    {"Antwort", 150}, {"MAC", 120}, {"Hersteller", 140}};

}  // namespace

// Lays out the controls, wires their events and starts the first search at once, so the window is
// never shown idle.
TDiscoveryForm::TDiscoveryForm(TForm1& main)
    : TForm("DiscoveryForm", "Linkwart – Geräte suchen", kClientWidth, kClientHeight,
            TBorderStyle::bsSizeable),
      StatusLabel(*this, "StatusLabel", {kMargin, 10, 600, 13}, ""),
      Progress(*this, "Progress", {kMargin, 30, kClientWidth - 2 * kMargin - 100, 17}),
      CancelButton(*this, "CancelButton", {kClientWidth - kMargin - 92, 26, 92, 25}, "Abbrechen",
                   0),
      ResultList(*this, "ResultList", {kMargin, 60, kClientWidth - 2 * kMargin, 306}, 1),
      SummaryLabel(*this, "SummaryLabel", {kMargin, 376, 600, 13}, ""),
      WatchAllButton(*this, "WatchAllButton",
                     {kClientWidth - kMargin - kWatchAllWidth, 370, kWatchAllWidth, 25},
                     "Alle Controller beobachten", 2),
      main_(main) {
    ResultList.SetColumns(kColumns);
    ResultList.SetAccessibleText("Gefundene Geräte", "");
    Progress.SetAccessibleText("Fortschritt", "");
    CancelButton.OnClick = [this] { CancelButtonClick(); };
    ResultList.OnActivate = [this] { ResultListActivate(); };
    WatchAllButton.OnClick = [this] { WatchAllClick(); };
    PopupMenu1.Add("Dauertest…", [this] { ContinuousTestClick(); });
    PopupMenu1.Add("Beobachten", [this] { WatchClick(); });
    PopupMenu1.Add("Liste kopieren", [this] { CopyListClick(); });
    SetPopupMenu(&PopupMenu1);
    OnResize = [this] { LayOut(); };
    // The worker ends before the window goes; nothing is queued to it after.
    OnClose = [this] {
        // Closing only asks the worker to stop; the destructor's reset then waits for it.
        if (discovery_) discovery_->Cancel();
    };
    LayOut();
    StartDiscovery();
}

TDiscoveryForm::~TDiscoveryForm() {
    discovery_.reset();  // cancels and waits for the worker
}

void TDiscoveryForm::LayOut() {
    // The size is floored at 300 by 150 so that everything computed below stays positive; e.g. at
    // the floor the list is 284 wide and 150 - 60 - 34 = 56 high.
    const int width = std::max(ClientWidth(), 300);
    const int height = std::max(ClientHeight(), 150);
    const int inner = width - 2 * kMargin;
    const TRect status = StatusLabel.BoundsRect();
    // The labels keep their own size and only move: the status stays at the top, the summary
    // follows the bottom edge.
    StatusLabel.SetBounds({kMargin, 10, status.Width, status.Height});
    Progress.SetBounds({kMargin, 30, inner - 100, 17});
    CancelButton.SetBounds({width - kMargin - 92, 26, 92, 25});
    ResultList.SetBounds({kMargin, 60, inner, height - 60 - 34});
    const TRect summary = SummaryLabel.BoundsRect();
    SummaryLabel.SetBounds({kMargin, height - 24, summary.Width, summary.Height});
    WatchAllButton.SetBounds({width - kMargin - kWatchAllWidth, height - 30, kWatchAllWidth, 25});
}

void TDiscoveryForm::StartDiscovery() {
    discovery::Settings settings;
    // The plan comes from the PC's address table, with each interface index turned into its name
    // for the "Netz" column.
    const IpAddrTableScan scan = ReadIpAddrTable();
    settings.plan = discovery::MakePlan(
        scan.rows, {}, [](std::uint32_t index) { return os::InterfaceName(index); });
    // Whatever the last search showed is dropped before the new one starts.
    responders_.clear();
    result_.reset();
    // News of an earlier search that the window has not shown yet is not
    // this search's.
    std::uint64_t search = 0;
    {
        const std::lock_guard lock(newsMutex_);
        // Each start takes a new number under the same lock the callbacks use, so a late callback
        // of an earlier search finds a different number and changes nothing.
        search = ++search_;
        progress_.reset();
        found_.clear();
        finished_.reset();
    }
    ResultList.SetRows({});
    SummaryLabel.SetCaption("");
    Progress.SetPosition(0);
    // Without a plan no worker starts: the error stands in the status, discovery_ stays null, and
    // the button's next click tries again.
    if (settings.plan.error) {
        StatusLabel.SetCaption(*settings.plan.error);
        CancelButton.SetCaption("Neu suchen");
        return;
    }
    // Large subnets only once the user agrees, each with its cost.
    std::vector<discovery::Subnet> kept;
    for (const discovery::Subnet& subnet : settings.plan.subnets) {
        // A subnet that needs confirmation is skipped when the user says no; the question names
        // its CIDR, its host count and the duration estimated at the settings' rate.
        if (subnet.size == discovery::SubnetSize::NeedsConfirmation &&
            !TApplication::Instance().Confirm(catalogue::DiscoveryNeedsConfirmation(
                discovery::CidrText(subnet.cidr.network, subnet.cidr.prefix), subnet.hosts,
                discovery::EstimatedDurationNow(subnet.hosts, settings.rate))))
            continue;
        kept.push_back(subnet);
    }
    // The host total is counted again from the subnets kept, so the bar ends where the search
    // does; e.g. two subnets of 254 hosts with one declined give 254.
    settings.plan.hosts = 0;
    for (const discovery::Subnet& subnet : kept) settings.plan.hosts += subnet.hosts;
    settings.plan.subnets = std::move(kept);
    // Max is at least 1, so a plan with no hosts still gives the bar a valid range.
    Progress.SetMax(static_cast<int>(std::max<std::size_t>(settings.plan.hosts, 1)));

    discovery_ = std::make_unique<discovery::Discovery>(std::move(settings));
    // newsQueued_ lets only one ShowNews wait in the window's queue. It is cleared before ShowNews
    // takes the news, so news arriving during the showing queues another call.
    const auto queueNews = [this] {
        if (!newsQueued_.exchange(true))
            Queue([this] {
                newsQueued_ = false;
                ShowNews();
            });
    };
    // Each progress replaces the one not yet shown, since only the newest counts.
    discovery_->SetOnProgress([this, queueNews, search](const discovery::Progress& progress) {
        {
            const std::lock_guard lock(newsMutex_);
            if (search != search_) return;
            progress_ = progress;
        }
        queueNews();
    });
    // Responders gather in found_ until the window takes them all at once.
    discovery_->SetOnResponder([this, queueNews, search](const discovery::Responder& responder) {
        {
            const std::lock_guard lock(newsMutex_);
            if (search != search_) return;
            found_.push_back(responder);
        }
        queueNews();
    });
    // The end is kept like any other news; ShowNews shows it in place of whatever progress came
    // with it.
    discovery_->SetOnFinished([this, queueNews, search](const discovery::Result& result) {
        {
            const std::lock_guard lock(newsMutex_);
            if (search != search_) return;
            finished_ = result;
        }
        queueNews();
    });
    CancelButton.SetCaption("Abbrechen");
    StatusLabel.SetCaption("Suche beginnt …");
    // Searching until the window has shown the end: the worker stops
    // running before its last news has reached the window.
    searching_ = true;
    // The callbacks are all set before Start, so the worker's first news already has somewhere to
    // go.
    discovery_->Start();
}

void TDiscoveryForm::ShowNews() {
    std::optional<discovery::Progress> progress;
    std::vector<discovery::Responder> found;
    std::optional<discovery::Result> finished;
    {
        const std::lock_guard lock(newsMutex_);
        // Swapping empties the shared fields under the lock, and the showing below runs without
        // holding it.
        progress.swap(progress_);
        found.swap(found_);
        finished.swap(finished_);
    }
    // The result carries the whole responder list, so progress and responders taken together with
    // it are not needed.
    if (finished) {
        ShowEnd(*finished);
        return;
    }
    if (progress) {
        // Max is taken from each progress, since its total can differ from the plan's count.
        Progress.SetMax(static_cast<int>(std::max<std::size_t>(progress->total, 1)));
        Progress.SetPosition(static_cast<int>(progress->asked));
        StatusLabel.SetCaption(catalogue::DiscoveryProgressText(*progress));
    }
    if (!found.empty()) {
        responders_.insert(responders_.end(), found.begin(), found.end());
        // The whole list is sorted again after each batch, so rows stay in order and row i is
        // always responders_[i], which ChosenAddress relies on.
        discovery::SortResponders(responders_);
        ShowRows();
    }
}

void TDiscoveryForm::ShowRows() {
    std::vector<std::vector<std::string>> rows;
    for (const discovery::Responder& responder : responders_)
        rows.push_back(RowOf(responder, false));
    ResultList.SetRows(rows);
}

void TDiscoveryForm::ShowEnd(const discovery::Result& result) {
    // searching_ ends here, on the window's thread, and not when the worker stops, because the
    // worker's last news reaches the window later.
    searching_ = false;
    result_ = result;
    responders_ = result.responders;
    ShowRows();
    Progress.SetMax(static_cast<int>(std::max<std::size_t>(result.total, 1)));
    Progress.SetPosition(static_cast<int>(result.asked));
    std::string status =
        result.error ? *result.error : catalogue::DiscoveryAskedText(result.asked, result.total);
    if (result.cancelled) status += " – " + catalogue::DiscoveryCancelledText();
    StatusLabel.SetCaption(status);
    std::vector<std::string> notes;
    if (!result.notAsked.empty())
        notes.push_back(catalogue::DiscoveryNotAskedText(result.notAsked.size()));
    if (result.dropped > 0) notes.push_back(catalogue::DiscoveryDroppedText(result.dropped));
    for (const std::string& problem : result.broadcastProblems) notes.push_back(problem);
    std::string summary;
    // Notes are joined with "; ", e.g. a not-asked note and a dropped note give "first; second".
    for (const std::string& note : notes) summary += (summary.empty() ? "" : "; ") + note;
    SummaryLabel.SetCaption(summary);
    // After the end, the same button starts a new search.
    CancelButton.SetCaption("Neu suchen");
}

void TDiscoveryForm::CancelButtonClick() {
    // While searching, the click only cancels; the end then arrives as news, and ShowEnd changes
    // the caption.
    if (Searching()) {
        discovery_->Cancel();
        return;
    }
    // Otherwise the old search is destroyed first, which waits for its worker, and then a new one
    // starts.
    discovery_.reset();
    StartDiscovery();
}

std::optional<std::string> TDiscoveryForm::ChosenAddress() const {
    const int index = ResultList.ItemIndex();
    // ItemIndex is -1 when no row is chosen. Rows and responders_ share indexes because ShowRows
    // makes one row per responder in order.
    if (index < 0 || static_cast<std::size_t>(index) >= responders_.size()) return std::nullopt;
    return IpAddrToText(responders_[static_cast<std::size_t>(index)].address);
}

void TDiscoveryForm::ResultListActivate() {
    const std::optional<std::string> address = ChosenAddress();
    if (!address) return;
    // As if typed: the main window clears its lamps.
    main_.Edit1.SetText(*address);
    main_.BringToFront();
}

void TDiscoveryForm::ContinuousTestClick() {
    const std::optional<std::string> address = ChosenAddress();
    if (!address) return;
    // As in ResultListActivate, the address goes into the main window before it opens its
    // Dauertest.
    main_.Edit1.SetText(*address);
    main_.OpenContinuousTest();
}

std::string TDiscoveryForm::ListText() const {
    std::string text;
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        text += (c > 0 ? "\t" : "") + kColumns[c].Caption;
    text += '\n';
    for (const discovery::Responder& responder : responders_) {
        // The copied rows get the full sentences that the column has no room for.
        const std::vector<std::string> row = RowOf(responder, true);
        for (std::size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "\t" : "") + row[c];
        text += '\n';
    }
    return text;
}

void TDiscoveryForm::WatchAllClick() {
    std::vector<WatchedDevice> controllers;
    // Only responders of class Controller are taken, each without a name.
    for (const discovery::Responder& responder : responders_)
        if (responder.kind == discovery::ResponderClass::Controller)
            controllers.push_back({"", IpAddrToText(responder.address)});
    main_.OpenOverview().AddDevices(controllers);
}

void TDiscoveryForm::WatchClick() {
    const std::optional<std::string> address = ChosenAddress();
    if (!address) return;
    // The chosen device goes in as a single unnamed entry.
    main_.OpenOverview().AddDevices({{"", *address}});
}

void TDiscoveryForm::CopyListClick() {
    Clipboard().SetAsText(ListText());
}
