// The portable parts of the canvas, the save dialog, shortcuts and menus;
// each backend draws and asks its own way.
#include <algorithm>
#include <utility>

#include "backend.h"
#include "vcl.h"

// ---- Shortcuts ----------------------------------------------------------------

std::string ShortCutToText(TShortCut shortCut) {
    // Modifiers come first, always in the order Strg, Alt, Umschalt, so Ctrl+Shift+S gives
    // "Strg+Umschalt+S" whichever order the flags were set in.
    std::string text;
    if ((shortCut.Shift & ssCtrl) != 0) text += "Strg+";
    if ((shortCut.Shift & ssAlt) != 0) text += "Alt+";
    if ((shortCut.Shift & ssShift) != 0) text += "Umschalt+";
    const TKey key = shortCut.Key;
    // Key codes in the ranges 'A' to 'Z' and '0' to '9' are shown as that character itself.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return text + static_cast<char>(key);
    // Function keys are counted from vkF1, so a key four above vkF1 gives "F5".
    if (key >= vkF1 && key <= vkF12) return text + "F" + std::to_string(key - vkF1 + 1);
    struct Named {
        TKey key;
        const char* name;
    };
    // These are the German names for the remaining keys that have a label; the table is searched
    // in order, and the first matching key wins.
    static constexpr Named kNames[] = {
        {vkBack, "Rück"},       {vkTab, "Tab"},        {vkReturn, "Eingabe"}, {vkEscape, "Esc"},
        {vkSpace, "Leer"},      {vkPrior, "Bild auf"}, {vkNext, "Bild ab"},   {vkEnd, "Ende"},
        {vkHome, "Pos1"},       {vkLeft, "Links"},     {vkUp, "Nach oben"},   {vkRight, "Rechts"},
        {vkDown, "Nach unten"}, {vkDelete, "Entf"},
    };
    for (const Named& named : kNames)
        if (named.key == key) return text + named.name;
    // Any other key falls back to "#" and its numeric code, so every shortcut still gets some
    // text.
    return text + "#" + std::to_string(key);
}

std::string TPopupMenu::ShownText(const TMenuItem& item) {
    // Qt menus show the text after a tab as the shortcut column. An item whose ShortCut tests
    // false shows its caption alone.
    return item.ShortCut ? item.Caption + "\t" + ShortCutToText(item.ShortCut) : item.Caption;
}

// ---- List view ----------------------------------------------------------------

TColor TListView::TextColor(int row, int column) const {
    // Negative indices, and rows or columns with nothing stored, fall back to clWindowText, so
    // colours need to be stored only as far as the last cell that differs.
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= textColors_.size())
        return clWindowText;
    const std::vector<TColor>& colors = textColors_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(column) < colors.size()
               ? colors[static_cast<std::size_t>(column)]
               : clWindowText;
}

const TListCellDrawing* TListView::CellDrawing(int row, int column) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= cellDrawings_.size())
        return nullptr;
    const std::vector<TListCellDrawing>& cells = cellDrawings_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) return nullptr;
    const TListCellDrawing& cell = cells[static_cast<std::size_t>(column)];
    // A stored cell counts only when it has a lamp colour or sparkline data; an empty entry gives
    // null, the same as a missing one.
    return cell.lampColor || !cell.sparkline.empty() ? &cell : nullptr;
}

// ---- Canvas -------------------------------------------------------------------

TCanvas::TCanvas(Native& native, int width, int height, int pixelsPerInch)
    : native_(native), width_(width), height_(height), pixelsPerInch_(pixelsPerInch) {}

int TCanvas::Scale(int layoutPixels) const {
    // Rounded as MulDiv rounds, halves away from zero.
    const long long scaled = static_cast<long long>(layoutPixels) * pixelsPerInch_;
    // Layout is in pixels at 96 per inch. Adding or subtracting 48, half of 96, rounds halves away
    // from zero: 1 at 144 ppi gives (144+48)/96 = 2, and -1 gives -2. The long long product keeps
    // large inputs from overflowing int.
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

// ---- Save dialog --------------------------------------------------------------

std::function<std::optional<std::string>(const TSaveDialog& dialog)> TSaveDialog::OnExecute;

std::optional<std::string> TSaveDialog::Execute() {
    // A set OnExecute, which is static and shared by all save dialogs, replaces the system dialog.
    // fileName_ changes only when a name comes back, so cancelling keeps the previous name.
    std::optional<std::string> chosen =
        OnExecute ? OnExecute(*this) : backend::RunSaveDialog(*this);
    if (chosen) fileName_ = *chosen;
    return chosen;
}

std::function<std::optional<std::string>(const TOpenDialog& dialog)> TOpenDialog::OnExecute;

std::optional<std::string> TOpenDialog::Execute() {
    // This works the same as TSaveDialog::Execute, with its own static hook.
    std::optional<std::string> chosen =
        OnExecute ? OnExecute(*this) : backend::RunOpenDialog(*this);
    if (chosen) fileName_ = *chosen;
    return chosen;
}

std::vector<backend::FileType> backend::FileTypesOf(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        // Each '|' ends one part, and the final substr with npos takes the rest. "CSV-Datei
        // (*.csv)|*.csv" splits into "CSV-Datei (*.csv)" and "*.csv".
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<FileType> types;
    // Parts are paired two at a time, and an odd last part is dropped: "A|a|" gives the parts A, a
    // and "", so one type. Pairs with both halves empty are skipped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty() || !parts[i + 1].empty()) types.push_back({parts[i], parts[i + 1]});
    return types;
}

// ---- Bitmap -------------------------------------------------------------------

std::string backend::CannotWriteMessage(const std::string& path, const std::string& reason) {
    return "Die Datei " + path + " kann nicht geschrieben werden: " + reason;
}
