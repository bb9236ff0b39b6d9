#pragma once

#include "platform/sheet/sheet.h"

#include <QPointer>
#include <QTableView>

namespace platform {

class SheetItemModel;

// The spreadsheet control on a window: shows a sheet with its fonts, colours,
// lines, merges, sizes, headings, scroll bars and frozen panes; a locked cell
// of a protected sheet cannot be edited, but any cell can be selected. The
// view's selection is the sheet's selection. Shows and hides with the sheet.
class SheetView : public QTableView {
    Q_OBJECT
public:
    explicit SheetView(QWidget* parent = nullptr);
    ~SheetView() override;

    void setSheet(Sheet* sheet);
    Sheet* sheet() const { return m_sheet; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLayout();
    void placePanes();
    void syncFromSheetSelection();
    void syncToSheetSelection();
    void cellClicked(const QModelIndex& index);
    // Scrolls so that a cell shows beside the frozen panes.
    void reveal(int row, int column);
    QTableView* makePane();

    QPointer<Sheet> m_sheet;
    SheetItemModel* m_model = nullptr;
    // Frozen panes laid over the view: the left columns, the top rows, and
    // their corner.
    QTableView* m_left = nullptr;
    QTableView* m_top = nullptr;
    QTableView* m_corner = nullptr;
    bool m_syncing = false;
};

} // namespace platform
