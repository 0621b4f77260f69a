// The progress bar and the list of rows, as Qt's own widgets.
#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using namespace qtui;

// ---- TProgressBar ------------------------------------------------------------------

TProgressBar::TProgressBar(TForm& owner, std::string name, TRect bounds)
    : TControl(name, Place(std::make_unique<QProgressBar>(&Parent(owner)), name, bounds)) {
    // Starts at 0 of 1: a Qt bar whose range is 0 to 0 shows a busy animation instead.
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
    // Maxima below 1 become 1 for the same reason, so SetMax(0) leaves Max() at 1.
    bar.setRange(0, std::max(1, max));
}

int TProgressBar::Position() const {
    return As<QProgressBar>(*this).value();
}

void TProgressBar::SetPosition(int position) {
    QProgressBar& bar = As<QProgressBar>(*this);
    // Positions are clamped to the range: with max 100, 150 shows 100 and -5 shows 0.
    bar.setValue(std::clamp(position, 0, bar.maximum()));
}

// ---- TListView ------------------------------------------------------------------------

namespace {

// From the name editor's opening until its end reached the list's owner.
struct NameEditing {
    // Set when an editor is created, and cleared when the queued hand-off runs; EditingName
    // reports it.
    bool open = false;
    bool ending = false;  // the end is on its way to the owner
};

// The cells with a drawing: a lamp before the text, or a small bar chart
// in place of it; and the end of a name's edit handed to the list's owner.
class CellDelegate : public QStyledItemDelegate {
  public:
    // Holds references to the list and to the list widget's editing state, which is its parent and
    // owner.
    CellDelegate(QObject* parent, TListView& list, NameEditing& editing)
        : QStyledItemDelegate(parent), list_(list), editing_(editing) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        editing_.open = true;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Given up (Escape): the owner hears of it too.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // ending lets only one path report an edit. Enter goes through setModelData, which sets
        // ending, so destroyEditor stays silent; Escape skips setModelData, so destroyEditor hands
        // over nullopt.
        if (!editing_.ending) {
            editing_.ending = true;
            Hand(index.row(), std::nullopt);
        }
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Cells without a drawing are painted as usual.
        const TListCellDrawing* drawing = list_.CellDrawing(index.row(), index.column());
        if (drawing == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QString text = item.text;
        // The cell's background, selection and focus as the style has them.
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        const bool selected = (item.state & QStyle::State_Selected) != 0;
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = item.rect.adjusted(margin, 2, -margin, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Each value gets a slot of width area / count: 100 px and 20 values give 5 px slots with
        // 4 px bars. Gap values are skipped, loss values fill the full height in red, and others
        // are clamped to 0..1 with at least 1 px: 0.5 in a 16 px area gives 8 px.
        if (!drawing->sparkline.empty()) {
            const auto count = static_cast<int>(drawing->sparkline.size());
            const double width = static_cast<double>(area.width()) / count;
            for (int i = 0; i < count; ++i) {
                const float value = drawing->sparkline[static_cast<std::size_t>(i)];
                if (value == TListCellDrawing::kSparkGap) continue;
                const bool lost = value == TListCellDrawing::kSparkLoss;
                const double height =
                    lost ? area.height()
                         : std::max(1.0, static_cast<double>(std::clamp(value, 0.0F, 1.0F)) *
                                             area.height());
                // Bars rise from the area's bottom edge.
                const QRectF bar(area.left() + i * width, area.bottom() + 1 - height,
                                 std::max(1.0, width - 1), height);
                painter->fillRect(bar, lost ? qtui::ToQColor(clRed)
                                            : item.palette.color(QPalette::Active, textRole));
            }
        } else {
            // Round, a darker rim and a small highlight, as the main
            // window's lamps read.
            const int size = std::clamp(area.height() - 2, 6, item.fontMetrics.height());
            const QRectF lamp(area.left() + 0.5, area.center().y() - size / 2.0 + 0.5, size - 1,
                              size - 1);
            // A drawing with an empty sparkline must carry a lampColor; it is dereferenced here
            // without a check.
            const QColor color = qtui::ToQColor(*drawing->lampColor);
            painter->setPen(QPen(color.darker(160), 1));
            painter->setBrush(color);
            painter->drawEllipse(lamp);
            painter->setPen(Qt::NoPen);
            painter->setBrush(color.lighter(160));
            painter->drawEllipse(
                QRectF(lamp.left() + size / 4.0, lamp.top() + size / 5.0, size / 3.0, size / 4.0));
            // Ends the antialiased state before the text is drawn; the new save pairs with the
            // final restore.
            painter->restore();
            painter->save();
            // The text starts after the lamp plus the margin and 2 px, and is elided on the right
            // to fit.
            const QRect textArea = area.adjusted(size + margin + 2, 0, 0, 0);
            style->drawItemText(painter, textArea, Qt::AlignLeft | Qt::AlignVCenter, item.palette,
                                (item.state & QStyle::State_Enabled) != 0,
                                item.fontMetrics.elidedText(text, Qt::ElideRight, textArea.width()),
                                textRole);
        }
        painter->restore();
    }

    // The edit's end goes to the list's owner, which shows the rows anew;
    // after the editor closed, so the rows may go meanwhile.
    void setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                      const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        // Only a line editor on the first column is reported. The model is never written here; the
        // owner's SetRows shows the result.
        if (line == nullptr || index.column() != 0 || editing_.ending) return;
        editing_.ending = true;
        Hand(index.row(), line->text().toStdString());
    }

  private:
    // Queued on the list widget, so the owner is called after the editor has closed and the
    // delegate has returned, and never if the widget is destroyed first. The flags are cleared
    // before the owner runs, so EditingName is false inside OnNameEdited.
    void Hand(int row, std::optional<std::string> text) const {
        TListView* list = &list_;
        NameEditing* editing = &editing_;
        QMetaObject::invokeMethod(
            parent(),
            [list, editing, row, text = std::move(text)] {
                editing->open = editing->ending = false;
                // text here is the outer lambda's own captured copy.
                TApplication::Dispatch([list, row, &text] {
                    if (list->OnNameEdited) list->OnNameEdited(row, text);
                });
            },
            Qt::QueuedConnection);
    }

    TListView& list_;
    NameEditing& editing_;
};

// Enter on the chosen row activates it, as a double-click does; whatever
// the style says about single clicks, a click only chooses. F2 edits the
// chosen row's name.
class ListWidget : public QTreeWidget {
  public:
    explicit ListWidget(QWidget* parent) : QTreeWidget(parent) {}
    TListView* list = nullptr;
    NameEditing editing;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // F2 opens the editor only when the owner takes names, a row is chosen and no editor is
        // already open.
        if (event->key() == Qt::Key_F2 && list != nullptr && list->OnNameEdited &&
            list->ItemIndex() >= 0 && state() != QAbstractItemView::EditingState) {
            list->EditName(list->ItemIndex());
            event->accept();
            return;
        }
        // Return or Enter on a chosen row is consumed here, so QTreeWidget's own key handling
        // never sees it.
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

// tabOrder is not used.
TListView::TListView(TForm& owner, std::string name, TRect bounds, int /*tabOrder*/)
    : TControl(name, Place(std::make_unique<ListWidget>(&Parent(owner)), name, bounds)) {
    As<ListWidget>(*this).list = this;
    QTreeWidget& list = As<QTreeWidget>(*this);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens an editor; only EditName's editItem does.
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setAllColumnsShowFocus(true);
    list.header()->setStretchLastSection(true);
    list.header()->setSectionsClickable(true);
    // The list owns it.
    list.setItemDelegate(new CellDelegate(&list, *this, As<ListWidget>(*this).editing));
    // The header only reports clicks with the column index; the list does not sort itself.
    QObject::connect(list.header(), &QHeaderView::sectionClicked, &list, [this](int column) {
        TApplication::Dispatch([this, column] {
            if (OnColumnClick) OnColumnClick(column);
        });
    });
    // A double-click activates the row, the same as Enter.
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
    // Widths are applied by position after the count and captions are set.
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
    // Only what changed: rows added or dropped at the end, cells whose text
    // differs. A list shown anew each second keeps its scroll position and
    // chosen row.
    QTreeWidget& list = As<QTreeWidget>(*this);
    // Holds the widget's own signals during the update.
    const QSignalBlocker quiet(list);
    const int wanted = static_cast<int>(rows.size());
    // Surplus rows go from the end: from 10 rows to 7 deletes rows 9, 8 and 7, so a chosen row 3
    // stays chosen.
    while (list.topLevelItemCount() > wanted)
        delete list.takeTopLevelItem(list.topLevelItemCount() - 1);
    QList<QTreeWidgetItem*> added;
    for (int r = list.topLevelItemCount(); r < wanted; ++r) {
        auto* item = new QTreeWidgetItem();
        // Only EditName opens an editor, on the first cell.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        added.append(item);
    }
    list.addTopLevelItems(added);  // the list owns them from here on
    // Only differing cells are rewritten. Cells beyond a row's length keep their old text.
    for (int r = 0; r < wanted; ++r) {
        QTreeWidgetItem* item = list.topLevelItem(r);
        const std::vector<std::string>& row = rows[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const QString text = ToQString(row[c]);
            if (item->text(static_cast<int>(c)) != text) item->setText(static_cast<int>(c), text);
        }
    }
}

// The text plus a margin on each side must fit both its column and the visible viewport. For
// example, text of 80 px with a 3 px margin needs 86 px; a section starting at 400 in a 450 px
// viewport fails, since 486 > 450.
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
        // Every row gets columnCount cells, empty ones included.
        for (int c = 0; c < list.columnCount(); ++c) row.push_back(item->text(c).toStdString());
        rows.push_back(std::move(row));
    }
    return rows;
}

int TListView::ItemIndex() const {
    const QTreeWidget& list = As<QTreeWidget>(*this);
    const QList<QTreeWidgetItem*> chosen = list.selectedItems();
    // -1 when nothing is chosen; single selection makes the first item the only one.
    return chosen.isEmpty() ? -1 : list.indexOfTopLevelItem(chosen.front());
}

void TListView::SetItemIndex(int index) {
    QTreeWidget& list = As<QTreeWidget>(*this);
    // Signals are held so choosing a row from code does not notify. An out-of-range index leaves
    // nothing chosen.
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
    // Applied only to rows that exist now; rows added later by SetRows get no colour until this is
    // called again.
    textColors_ = colors;
    QTreeWidget& list = As<QTreeWidget>(*this);
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list.topLevelItem(row);
        for (int column = 0; column < list.columnCount(); ++column)
            item->setForeground(column, QBrush(qtui::ToQColor(TextColor(row, column))));
    }
}

void TListView::SetCellDrawings(const std::vector<std::vector<TListCellDrawing>>& drawings) {
    cellDrawings_ = drawings;
    // Only stored and repainted; the delegate asks for each cell's drawing through CellDrawing.
    As<QTreeWidget>(*this).viewport()->update();
}

void TListView::SetSortMark(int column, bool reversed) {
    sortMarkColumn_ = column;
    sortMarkReversed_ = reversed;
    QHeaderView& header = *As<QTreeWidget>(*this).header();
    // A negative column hides the indicator.
    header.setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header.setSortIndicator(column, reversed ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TListView::EditName(int row) {
    QTreeWidget& list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list.topLevelItem(row);
    // A list whose owner takes no names has no editor.
    if (item == nullptr || !OnNameEdited) return;
    SetItemIndex(row);
    list.setFocus();
    // Opens the first cell's editor, even though the edit triggers are off.
    list.editItem(item, 0);
}

bool TListView::EditingName() const {
    // True from the editor's creation until the queued hand-off reaches the owner.
    return As<ListWidget>(*this).editing.open;
}
