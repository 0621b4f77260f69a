// The save dialog, with Qt.
#include <QFileDialog>

#include <cstring>
#include <optional>

#include "backend.h"
#include "png_writer.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::Parent;
using qtui::ToQString;

// ---- TSaveDialog -------------------------------------------------------------------

namespace {

// Qt reads the patterns from the parentheses of each description.
QStringList NameFilters(const std::string& filter) {
    // Builds one Qt filter per file type: semicolons in the patterns become spaces, so a type
    // "Images" with "*.png;*.bmp" gives "Images (*.png *.bmp)". A description that already
    // contains '(' is used as it is, and its patterns are left unused.
    QStringList filters;
    for (const backend::FileType& type : backend::FileTypesOf(filter)) {
        QString patterns = ToQString(type.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        const QString description = ToQString(type.description);
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

}  // namespace

std::optional<std::string> backend::RunSaveDialog(const TSaveDialog& dialog) {
    // Without an owner the dialog has no parent widget.
    QWidget* parent = dialog.Owner() != nullptr ? &Parent(*dialog.Owner()) : nullptr;
    QFileDialog files(parent, ToQString(dialog.Title()));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(dialog.Filter());
    // With no file types, Qt keeps its own default filter.
    if (!filters.isEmpty()) files.setNameFilters(filters);
    // Qt adds this suffix when the typed name has none.
    if (!dialog.DefaultExt().empty()) files.setDefaultSuffix(ToQString(dialog.DefaultExt()));
    if (!dialog.FileName().empty()) files.selectFile(ToQString(dialog.FileName()));
    // exec() blocks in a local event loop until the dialog closes. Cancel and an empty selection
    // both give nullopt.
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
    return files.selectedFiles().first().toStdString();
}

std::optional<std::string> backend::RunOpenDialog(const TOpenDialog& dialog) {
    QWidget* parent = dialog.Owner() != nullptr ? &Parent(*dialog.Owner()) : nullptr;
    // Unlike the save dialog, this one starts in InitialDir, has no default suffix or preselected
    // name, and accepts only an existing file.
    QFileDialog files(parent, ToQString(dialog.Title()), ToQString(dialog.InitialDir()));
    files.setAcceptMode(QFileDialog::AcceptOpen);
    files.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(dialog.Filter());
    if (!filters.isEmpty()) files.setNameFilters(filters);
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
    return files.selectedFiles().first().toStdString();
}
