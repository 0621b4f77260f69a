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

std::optional<std::string> backend::RunSaveDialog(const TSaveDialog& dialog) {
    QWidget* parent = dialog.Owner() != nullptr ? &Parent(*dialog.Owner()) : nullptr;
    QFileDialog files(parent, ToQString(dialog.Title()));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const FileType& type : FileTypesOf(dialog.Filter())) {
        QString patterns = ToQString(type.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        const QString description = ToQString(type.description);
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (!filters.isEmpty()) files.setNameFilters(filters);
    if (!dialog.DefaultExt().empty()) files.setDefaultSuffix(ToQString(dialog.DefaultExt()));
    if (!dialog.FileName().empty()) files.selectFile(ToQString(dialog.FileName()));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::nullopt;
    return files.selectedFiles().first().toStdString();
}
