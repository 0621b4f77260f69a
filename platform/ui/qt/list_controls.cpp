// The progress bar and the list of rows, as Qt's own widgets.
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using namespace qtui;

// ---- TProgressBar ------------------------------------------------------------------

TProgressBar::TProgressBar(TForm& owner, std::string name, TRect bounds)
    : TControl(name, Place(std::make_unique<QProgressBar>(&Parent(owner)), name, bounds)) {
    QProgressBar& bar = As<QProgressBar>(*this);
    bar.setRange(0, 1);
    bar.setValue(0);
    bar.setTextVisible(false);
}

int TProgressBar::Max() const {
    return As<QProgressBar>(*this).maximum();
}

void TProgressBar::SetMax(int max) {
    QProgressBar& bar = As<QProgressBar>(*this);
    bar.setRange(0, std::max(1, max));
}

int TProgressBar::Position() const {
    return As<QProgressBar>(*this).value();
}

void TProgressBar::SetPosition(int position) {
    QProgressBar& bar = As<QProgressBar>(*this);
    bar.setValue(std::clamp(position, 0, bar.maximum()));
}

// ---- TListView ------------------------------------------------------------------------

namespace {

// Enter on the chosen row activates it, as a double-click does; whatever
// the style says about single clicks, a click only chooses.
class ListWidget : public QTreeWidget {
  public:
    explicit ListWidget(QWidget* parent) : QTreeWidget(parent) {}
    TListView* list = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && list != nullptr &&
            list->ItemIndex() >= 0) {
            TListView* target = list;
            TApplication::Dispatch([target] {
                if (target->OnActivate) target->OnActivate();
            });
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

}  // namespace

TListView::TListView(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<ListWidget>(&Parent(owner)), name, bounds)) {
    As<ListWidget>(*this).list = this;
    QTreeWidget& list = As<QTreeWidget>(*this);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setAllColumnsShowFocus(true);
    list.header()->setStretchLastSection(true);
    QObject::connect(&list, &QTreeWidget::itemDoubleClicked, &list, [this] {
        TApplication::Dispatch([this] {
            if (OnActivate) OnActivate();
        });
    });
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    QTreeWidget& list = As<QTreeWidget>(*this);
    QStringList captions;
    for (const TListColumn& column : columns) captions << ToQString(column.Caption);
    list.setColumnCount(static_cast<int>(columns.size()));
    list.setHeaderLabels(captions);
    for (std::size_t c = 0; c < columns.size(); ++c)
        list.setColumnWidth(static_cast<int>(c), columns[c].Width);
}

std::vector<std::string> TListView::ColumnCaptions() const {
    const QTreeWidget& list = As<QTreeWidget>(*this);
    std::vector<std::string> captions;
    for (int c = 0; c < list.columnCount(); ++c)
        captions.push_back(list.headerItem()->text(c).toStdString());
    return captions;
}

void TListView::SetRows(const std::vector<std::vector<std::string>>& rows) {
    QTreeWidget& list = As<QTreeWidget>(*this);
    const QSignalBlocker quiet(list);
    const int chosen = ItemIndex();
    list.clear();
    QList<QTreeWidgetItem*> items;
    for (const std::vector<std::string>& row : rows) {
        auto* item = new QTreeWidgetItem();
        for (std::size_t c = 0; c < row.size(); ++c)
            item->setText(static_cast<int>(c), ToQString(row[c]));
        items.append(item);
    }
    list.addTopLevelItems(items);  // the list owns them from here on
    SetItemIndex(chosen < static_cast<int>(rows.size()) ? chosen : -1);
}

bool TListView::CellShownInFull(int row, int column) const {
    const QTreeWidget& list = As<QTreeWidget>(*this);
    const QTreeWidgetItem* item = list.topLevelItem(row);
    if (item == nullptr || column < 0 || column >= list.columnCount()) return false;
    // The style's margin on either side of a cell's text.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    const int needed = list.fontMetrics().horizontalAdvance(item->text(column)) + 2 * margin;
    const int left = list.header()->sectionViewportPosition(column);
    return needed <= list.header()->sectionSize(column) && left >= 0 &&
           left + needed <= list.viewport()->width();
}

std::vector<std::vector<std::string>> TListView::Rows() const {
    const QTreeWidget& list = As<QTreeWidget>(*this);
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list.topLevelItem(r);
        std::vector<std::string> row;
        for (int c = 0; c < list.columnCount(); ++c) row.push_back(item->text(c).toStdString());
        rows.push_back(std::move(row));
    }
    return rows;
}

int TListView::ItemIndex() const {
    const QTreeWidget& list = As<QTreeWidget>(*this);
    const QList<QTreeWidgetItem*> chosen = list.selectedItems();
    return chosen.isEmpty() ? -1 : list.indexOfTopLevelItem(chosen.front());
}

void TListView::SetItemIndex(int index) {
    QTreeWidget& list = As<QTreeWidget>(*this);
    const QSignalBlocker quiet(list);
    list.clearSelection();
    if (index < 0 || index >= list.topLevelItemCount()) return;
    QTreeWidgetItem* item = list.topLevelItem(index);
    list.setCurrentItem(item);
    item->setSelected(true);
}

bool TListView::Focused() const {
    return As<QTreeWidget>(*this).hasFocus();
}

void TListView::SetTextColors(const std::vector<std::vector<TColor>>& colors) {
    textColors_ = colors;
    QTreeWidget& list = As<QTreeWidget>(*this);
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list.topLevelItem(row);
        for (int column = 0; column < list.columnCount(); ++column)
            item->setForeground(column, QBrush(qtui::ToQColor(TextColor(row, column))));
    }
}
