#pragma once

#include "platform/sheet/sheet.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace platform {

// A sheet as a Qt item model, for the view: what each cell shows, its font,
// colours, alignment and lines, and whether a user may edit it. Rows and
// columns are those of the sheet's viewable range, from A1.
class SheetItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cell's lines as a mask of Qt::Edge values (LeftEdge, TopEdge, ...).
    static constexpr int LinesRole = Qt::UserRole + 1;
    static constexpr int HyperlinkRole = Qt::UserRole + 2;
    // Whether the cell holds a number (true) or anything else.
    static constexpr int NumberRole = Qt::UserRole + 3;

    explicit SheetItemModel(Sheet* sheet, QObject* parent = nullptr);
    Sheet* sheet() const { return m_sheet; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An edit is taken like typed input; a refused one (protection) returns false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void cellsChanged();
    void layoutChanged();

    QPointer<Sheet> m_sheet;
    CellRange m_extent;
};

} // namespace platform
