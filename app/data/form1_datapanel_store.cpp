// The data panel's store commands: saving a new balance sheet, editing
// one, deleting a balance sheet or a whole firm. Each command's table work
// runs as one transaction, so a failure half-way leaves both tables as
// they were.

#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "app/data/form1_datapanel_p.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QPlainTextEdit>

namespace valdrix {

using platform::LockMode;
using platform::skip;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using namespace datapanel;

namespace {

const QString SelectToEdit = QStringLiteral("Select a balance sheet to edit");
const QString SelectToDelete = QStringLiteral("Select a balance sheet to delete");
const QString NotSaved = QStringLiteral("The balance sheet was not saved.");

// Every stored column of the balance sheet the cursor is on, NULL apart
// from empty: what Save compares with what Edit read.
QStringList storedRow(platform::Recordset& rs) {
    QStringList row;
    for (const QString& column : Tab2Columns())
        row << rs.value(column);
    return row;
}

// A failed store: what was not done, then the engine's own words.
void showStoreFailure(const QString& what, const QString& description) {
    showError(description.isEmpty() ? what : what + QStringLiteral("\n\n") + description);
}

// The boxes that hold numbers, each with its tab2 column.
QList<std::pair<QLineEdit*, QString>> numberColumns(const Ui::Form1& ui) {
    QList<std::pair<QLineEdit*, QString>> pairs;
    const QList<QLineEdit*> boxes = figureBoxes(ui);
    const QStringList columns = figureColumns();
    for (int i = 0; i < boxes.size(); ++i)
        pairs.append({boxes[i], columns[i]});
    pairs.append({ui.Text16, tab2::SharePrice});
    pairs.append({ui.Text17, tab2::ExchangeRate});
    return pairs;
}

// A figure box's number as the box and the analysis read its text; a text
// that reads as no number (only ever the program's own, never what the
// user entered) by the leading-number rule, the empty text as 0.
double figureNumber(const QString& text, platform::LoneSeparator lone) {
    if (const std::optional<double> number = platform::readStoredFigure(text, lone))
        return *number;
    return platform::leadingNumber(text);
}

// The eighteen values of the panel as a save takes them.
BalanceSheetRow panelRow(const Ui::Form1& ui) {
    BalanceSheetRow row;
    row.firm = ui.Text11->text();
    row.period = ui.Text10->text();
    const QList<QLineEdit*> boxes = figureBoxes(ui);
    for (int i = 0; i < boxes.size(); ++i)
        row.numbers[size_t(i)] = figureNumber(boxes[i]->text(), platform::LoneSeparator::Thousands);
    row.numbers[11] = figureNumber(ui.Text16->text(), platform::LoneSeparator::Decimal);
    // No empty text is ever stored: an empty unit is "0" like every value.
    const QString unit = ui.Combo1->currentText();
    row.figuresIn = unit.isEmpty() ? EmptyValue : unit;
    row.exchangeRate = figureNumber(ui.Text17->text(), platform::LoneSeparator::Decimal);
    row.shareholdersLocation = ui.Text6->text();
    row.shareGraphLocation = ui.Text7->text();
    return row;
}

} // namespace

bool Form1::keyFieldsMissing() {
    if (a.toText().isEmpty()) {
        showError(QStringLiteral("Name of company needed"));
        return true;
    }
    if (m_ui->Text10->text().isEmpty()) {
        showError(QStringLiteral("Period needed"));
        m_ui->Text10->setFocus();
        return true;
    }
    // "0" marks blank rows and free slots: such a balance sheet would be
    // lost from the tree or taken for a blank row by the next save.
    if (m_ui->Text11->text() == EmptyValue) {
        showAttention(QStringLiteral("The name of company cannot be 0"));
        focusAtEnd(m_ui->Text11);
        return true;
    }
    if (m_ui->Text10->text() == EmptyValue) {
        showAttention(QStringLiteral("The period cannot be 0"));
        focusAtEnd(m_ui->Text10);
        return true;
    }
    return false;
}

// ---- Saving a new balance sheet ---------------------------------------------

void Form1::on_Command6_clicked() {
    installFieldGuards();
    const BalanceSheetRow row = panelRow(*m_ui);
    a = row.firm;
    b = row.period;
    q = m_ui->Combo1->currentText();
    m_ui->Text11->setFocus();
    if (keyFieldsMissing())
        return;

    bool duplicate = false;
    QString description;
    const bool stored = platform::trap(
        [&] {
            RunTableWork(cn, rs, [&] {
                OpenTable(cn, rs, Tab1, LockMode::Write);
                // A refused duplicate keeps the blank row: the next new firm
                // fills it.
                if (TakeSlot(cn, rs, row.firm, row.period, BlankRow::First) ==
                    SlotResult::Duplicate) {
                    duplicate = true;
                    return;
                }
                rs.close();
                OpenTable(cn, rs, Tab2, LockMode::Write);
                AddBlankRow(rs);
                FillBlankRow(cn, rs, row);
            });
        },
        &description);
    if (!stored) {
        showStoreFailure(NotSaved, description);
        return;
    }
    if (duplicate) {
        showAttention(QStringLiteral("The period exists for this firm already"));
        focusAtEnd(m_ui->Text10);
        return;
    }
    skip([&] { ClearTextFields(Lock::Keep); });
    skip([&] { m_ui->Combo1->setCurrentIndex(0); });
}

// ---- Editing a balance sheet ------------------------------------------------

void Form1::on_Command12_clicked() {
    installFieldGuards();
    if (!isLocked(m_ui->Text11)) {
        focusAtEnd(m_ui->Text11);
        return;
    }
    if (m_ui->Text11->text().isEmpty()) {
        showError(SelectToEdit);
        return;
    }
    const QString firm = m_ui->Text11->text();
    const QString period = m_ui->Text10->text();

    // Read before the panel opens for a change: a balance sheet that another
    // program keeps from being read, or that the file no longer holds (an
    // import replaced it), is never opened to be saved over.
    PanelReads read;
    bool found = false, slotted = false;
    QHash<const QWidget*, QString> stored;
    QString unit, shareholders, shareGraph;
    read([&] { cn.open(); });
    read([&] { OpenTable(cn, rs, Tab2, LockMode::Read); });
    read([&] { found = FindFirstBalanceSheet(cn, rs, firm, period); });
    std::optional<QStringList> readRow;
    if (found) {
        for (const auto& [box, column] : numberColumns(*m_ui))
            read([&] { stored.insert(box, rs.value(column)); });
        read([&] { unit = rs.value(tab2::FiguresIn); });
        read([&] { shareholders = rs.value(tab2::ShareholdersLocation); });
        read([&] { shareGraph = rs.value(tab2::ShareGraphLocation); });
        read([&] { readRow = storedRow(rs); });
    } else if (!read.failed()) {
        read([&] { OpenTable(cn, rs, Tab1, LockMode::Read); });
        read([&] { slotted = FirmHasPeriod(rs, firm, period); });
    }
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });
    if (!read.held().isEmpty()) {
        showAttention(read.held());
        return;
    }
    // A database another program moved away: nothing to edit, said now
    // rather than at Save.
    if (read.failed() && !databaseGone(file.toText()).isEmpty()) {
        showAttention(databaseGone(file.toText()));
        return;
    }
    if (!read.failed() && !found && !slotted) {
        showAttention(QStringLiteral("The balance sheet ") + firm.toUpper() + QStringLiteral("  ") +
                      period +
                      QStringLiteral(" is not in the database: Refresh shows what it holds"));
        return;
    }

    av = firm;
    bv = period;
    focusAtEnd(m_ui->Text11);
    for (QLineEdit* field : lineFields(*m_ui))
        skip([&] { setLocked(field, false); });
    skip([&] { setLocked(m_ui->Text18, false); });
    skip([&] { setLocked(m_ui->Combo1, false); });
    skip([&] {
        m_ui->Command4->setEnabled(true);
        m_ui->Command5->setEnabled(true);
    });
    const QList<QLineEdit*> boxes = figureBoxes(*m_ui);
    for (QLineEdit* box : boxes)
        skip([&] { box->clear(); });
    for (QLineEdit* box : boxes)
        skip([&] { setTypedMaxLength(box, 12); });
    // A read that failed otherwise leaves the panel open and empty, but
    // nothing to save over what is stored.
    m_editRead = !read.failed();
    m_editReadRow = readRow;
    if (found) {
        // The figures as stored, and the rest as the click shows it, read
        // again here so that it is what is stored now.
        for (QLineEdit* box : boxes)
            skip([&] { putText(box, stored.value(box)); });
        skip([&] { putText(m_ui->Text16, stored.value(m_ui->Text16)); });
        skip([&] { showUnit(unit); });
        skip([&] { putText(m_ui->Text17, stored.value(m_ui->Text17)); });
        skip([&] { putText(m_ui->Text6, shareholders); });
        skip([&] { putText(m_ui->Text7, shareGraph); });
        skip([&] { emptyZeroFields(); });
    }
    // What another program stored in a form of its own ("12,5"), and what
    // it left empty or null, is saved again as it stands unless the user
    // changes it: read as a typed figure it would change without a word.
    m_untouched.clear();
    for (const auto& [box, column] : numberColumns(*m_ui))
        if (stored.contains(box))
            m_untouched.insert(box, {box->text(), stored.value(box)});
}

void Form1::on_Command10_clicked() {
    installFieldGuards();
    if (!m_ui->Command4->isEnabled() && m_ui->Text11->text().isEmpty()) {
        showError(SelectToEdit);
        return;
    }
    if (isLocked(m_ui->Text11))
        return; // shown, but "Edit" was not pressed
    if (!m_editRead) {
        showStoreFailure(NotSaved, QStringLiteral("The database could not be read when Edit was "
                                                  "pressed, so what it holds for this balance "
                                                  "sheet is unknown."));
        return;
    }
    m_ui->Text11->setFocus();
    const BalanceSheetRow row = panelRow(*m_ui);
    a = row.firm;
    b = row.period;
    q = m_ui->Combo1->currentText();
    if (keyFieldsMissing())
        return;

    const QString oldFirm = av.toText();
    const QString oldPeriod = bv.toText();
    bool duplicate = false;
    QString description;
    const bool stored = platform::trap(
        [&] {
            RunTableWork(cn, rs, [&] {
                OpenTable(cn, rs, Tab1, LockMode::Write);
                if (row.firm == oldFirm && row.period == oldPeriod) {
                    // A slot gone missing is given again, so the balance
                    // sheet stays reachable from the tree.
                    TakeSlot(cn, rs, row.firm, row.period);
                } else if (FirmHasPeriod(rs, row.firm, row.period)) {
                    duplicate = true;
                    return;
                } else if (row.firm == oldFirm) {
                    // The new period keeps the old one's place.
                    if (!ReplaceSlot(rs, row.firm, oldPeriod, row.period))
                        TakeSlot(cn, rs, row.firm, row.period);
                } else {
                    FreeSlot(rs, oldFirm, oldPeriod);
                    TakeSlot(cn, rs, row.firm, row.period);
                }
                rs.close();
                OpenTable(cn, rs, Tab2, LockMode::Write);
                const bool found = FindFirstBalanceSheet(cn, rs, oldFirm, oldPeriod);
                // What another program committed since Edit read the row
                // is not saved over: the check and the write are one
                // transaction, undone whole.
                if ((found ? std::optional<QStringList>(storedRow(rs)) : std::nullopt) !=
                    m_editReadRow)
                    throw platform::Failure(
                        QStringLiteral("Another program changed this balance sheet after Edit "
                                       "read it. Your entries are kept in the boxes: press Edit "
                                       "again to see what it holds now."));
                if (found)
                    rs.remove();
                rs.addNew();
                WriteBalanceSheetRow(rs, row);
                for (const auto& [box, column] : numberColumns(*m_ui)) {
                    const auto kept = m_untouched.constFind(box);
                    if (kept == m_untouched.cend() || box->text() != kept->shown)
                        continue;
                    if (kept->stored.isNull())
                        rs.setNull(column);
                    else
                        rs.setValue(column, kept->stored);
                }
                rs.update();
            });
        },
        &description);
    if (!stored) {
        showStoreFailure(NotSaved, description);
        return;
    }
    if (duplicate) {
        showAttention(QStringLiteral("The period exists for this company already"));
        focusAtEnd(m_ui->Text10);
        return;
    }
    m_untouched.clear();
    m_editRead = false;
    m_editReadRow.reset();
    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });
    rebuildTreeAfterStore();
}

void Form1::rebuildTreeAfterStore() {
    if (file.toText().isEmpty()) {
        showAttention(NoDatabaseOpened);
        return;
    }
    skip([&] { BuildDatabaseTree(); });
}

// ---- Deleting a balance sheet or a firm -------------------------------------

void Form1::on_Command7_clicked() {
    installFieldGuards();
    if (m_ui->Text11->text().isEmpty()) {
        showError(SelectToDelete);
        return;
    }
    const QString firm = a.toText();
    const QString period = b.toText();
    const Answer answer =
        platform::ui::dialogs().message(QStringLiteral("Delete this balance sheet \n\n") +
                                            firm.toUpper() + QStringLiteral("  ") + period,
                                        Buttons::YesNo, Icon::None, QStringLiteral("Attention"));
    if (answer != Answer::Yes)
        return;

    QString description;
    const bool deleted = platform::trap(
        [&] {
            RunTableWork(cn, rs, [&] {
                OpenTable(cn, rs, Tab2, LockMode::Write);
                if (FindFirstBalanceSheet(cn, rs, firm, period))
                    rs.remove();
                rs.close();
                OpenTable(cn, rs, Tab1, LockMode::Write);
                FreeSlot(rs, firm, period);
            });
        },
        &description);
    if (!deleted) {
        showStoreFailure(QStringLiteral("The balance sheet was not deleted."), description);
        return;
    }
    skip([&] { ClearTextFields(Lock::Keep); });
    rebuildTreeAfterStore();
}

void Form1::on_Command9_clicked() {
    installFieldGuards();
    if (m_ui->Text11->text().isEmpty()) {
        showError(SelectToDelete);
        return;
    }
    const QString firm = a.toText();
    const Answer answer = platform::ui::dialogs().message(
        QStringLiteral("Delete all the balance sheets of this firm ") + firm.toUpper() +
            QStringLiteral(" ?"),
        Buttons::YesNo, Icon::None, QStringLiteral("Attention"));
    if (answer != Answer::Yes)
        return;
    skip([&] { ClearTextFields(Lock::Keep); });

    // Both tables change together or not at all, so no row of the firm can
    // be left behind in tab2 for a later pass to mop up.
    QString description;
    const bool deleted = platform::trap(
        [&] {
            RunTableWork(cn, rs, [&] {
                OpenTable(cn, rs, Tab1, LockMode::Write);
                DeleteFirmRows(cn, rs, firm);
                rs.close();
                OpenTable(cn, rs, Tab2, LockMode::Write);
                DeleteFirmRows(cn, rs, firm);
            });
        },
        &description);
    if (!deleted) {
        showStoreFailure(QStringLiteral("The balance sheets of this firm were not deleted."),
                         description);
        return;
    }
    rebuildTreeAfterStore();
}

} // namespace valdrix
