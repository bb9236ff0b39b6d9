// The data panel of the main window: its modes, the picture browse, and the
// two panel views of a tree click (the INFO DATABASE panel and the
// balance-sheet view). The fields' key filters, Enter chain and entered
// text are in form1_datapanel_entry.cpp, the save, edit and delete
// commands in form1_datapanel_store.cpp.

#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "app/data/form1_datapanel_p.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/textentry.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include <array>

namespace valdrix {

using platform::LockMode;
using platform::skip;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

namespace datapanel {

QList<QLineEdit*> figureBoxes(const Ui::Form1& ui) {
    return {ui.Text9, ui.Text8,  ui.Text5,  ui.Text1,  ui.Text2, ui.Text3,
            ui.Text4, ui.Text12, ui.Text13, ui.Text14, ui.Text15};
}

QStringList figureColumns() {
    return Tab2Columns().mid(2, 11); // after the firm's name and the period
}

QList<QLineEdit*> lineFields(const Ui::Form1& ui) {
    return {ui.Text1,  ui.Text2,  ui.Text3,  ui.Text4,  ui.Text5,  ui.Text6,
            ui.Text7,  ui.Text8,  ui.Text9,  ui.Text10, ui.Text11, ui.Text12,
            ui.Text13, ui.Text14, ui.Text15, ui.Text16, ui.Text17};
}

void caretToEnd(QLineEdit* field) {
    field->setCursorPosition(int(field->text().size()));
}

void focusAtEnd(QLineEdit* field) {
    field->setFocus();
    caretToEnd(field);
}

void showError(const QString& text) {
    platform::ui::dialogs().message(text, Buttons::Ok, Icon::Stop, QStringLiteral("Error"));
}

void showAttention(const QString& text) {
    platform::ui::dialogs().message(text, Buttons::Ok, Icon::Exclamation,
                                    QStringLiteral("Attention"));
}

QString databaseGone(const QString& file) {
    if (file.isEmpty() || QFileInfo::exists(file))
        return QString();
    return QStringLiteral("The database %1 is no longer where it was opened: another program "
                          "moved, renamed or deleted it. Open it again where it is now.")
        .arg(file);
}

QString mediumDate(const QDateTime& when) {
    // Day, abbreviated month and year in the order of the user's short date.
    static const QRegularExpression days(QStringLiteral("d+")), months(QStringLiteral("M+")),
        years(QStringLiteral("y+")), others(QStringLiteral("[^dMy]+"));
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    format.replace(days, QStringLiteral("dd"));
    format.replace(months, QStringLiteral("MMM"));
    format.replace(years, QStringLiteral("yy"));
    format.replace(others, QStringLiteral("-"));
    return QLocale().toString(when.date(), format);
}

} // namespace datapanel

using namespace datapanel;

// ---- Modes ----------------------------------------------------------------

void Form1::enterDataMode(DataMode mode) {
    installFieldGuards();
    if (file.toText().isEmpty()) {
        showAttention(NoDatabaseOpened);
        return;
    }
    const bool insert = mode == DataMode::Insert;
    if (mode != DataMode::Delete)
        hintshown = 0;
    QGroupBox* strips[3] = {m_ui->Frame9, m_ui->Frame11, m_ui->Frame10};
    const int own = insert ? 0 : mode == DataMode::Edit ? 1 : 2;
    m_ui->Frame3->setTitle(insert                   ? QStringLiteral("INSERT")
                           : mode == DataMode::Edit ? QStringLiteral("EDIT")
                                                    : QStringLiteral("DELETE"));
    strips[own]->show();
    for (int i = 0; i < 3; ++i)
        if (i != own)
            strips[i]->hide();
    m_ui->Frame5->hide();
    m_ui->Frame3->show();
    m_ui->TreeView1->setCheckboxes(false);
    m_ui->Command13->hide();
    m_ui->Command14->hide();
    if (insert)
        m_ui->Text11->setFocus();

    m_editRead = false;
    skip([&] { forgetShownSheet(); });
    skip([&] { ClearTextFields(insert ? Lock::Unlock : Lock::Lock); });
    if (insert)
        skip([&] { m_ui->Combo1->setCurrentIndex(0); });
    skip([&] {
        m_ui->Command4->setEnabled(insert);
        m_ui->Command5->setEnabled(insert);
    });
    if (insert) {
        for (QLineEdit* box : figureBoxes(*m_ui))
            skip([&] { setTypedMaxLength(box, 12); });
    }
}

void Form1::on_mnudatins_triggered() {
    enterDataMode(DataMode::Insert);
}

void Form1::on_mnudatmod_triggered() {
    enterDataMode(DataMode::Edit);
}

void Form1::on_mnudatelim_triggered() {
    enterDataMode(DataMode::Delete);
}

void Form1::cancelDataMode() {
    m_ui->Frame10->hide();
    m_ui->Frame11->hide();
    m_ui->Frame9->hide();
    m_ui->Command4->setEnabled(false);
    m_ui->Command5->setEnabled(false);
    m_editRead = false;
    skip([&] { forgetShownSheet(); });
    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] { m_ui->Frame3->setTitle(QStringLiteral("DATABASE")); });
}

void Form1::forgetShownSheet() {
    // The panel no longer shows the node clicked last: neither does the
    // tree, so that Edit and Delete never seem to have a balance sheet to
    // act on while the panel is empty. A click on it shows it again.
    m_ui->TreeView1->setCurrentItem(nullptr);
    m_ui->TreeView1->clearSelection();
}

void Form1::on_Command3_clicked() {
    cancelDataMode();
}

void Form1::on_Command11_clicked() {
    cancelDataMode();
}

void Form1::on_Command8_clicked() {
    cancelDataMode();
}

// ---- Picture browse -------------------------------------------------------

void Form1::browsePicture(platform::ui::FileRequest& picker, QWidget* field) {
    QString description;
    const bool ok = platform::trap(
        [&] {
            picker.filter = QStringLiteral("All picture files |*.bmp;*.png;*.jpg;*.jpeg;*.gif");
            picker.initialFolder = platform::Locations::instance().desktopFolder();
            // A cancel leaves the field as it was.
            if (!platform::ui::dialogs().openFile(picker))
                return;
            putText(field, picker.fileName);
            caretToEnd(qobject_cast<QLineEdit*>(field));
        },
        &description);
    if (!ok)
        platform::ui::dialogs().message(description, Buttons::Ok, Icon::None,
                                        QStringLiteral("Valdrix 3.0"));
}

void Form1::on_Command4_clicked() {
    browsePicture(CommonDialog2, m_ui->Text6);
}

void Form1::on_Command5_clicked() {
    browsePicture(CommonDialog3, m_ui->Text7);
}

// ---- The tree click's panels ------------------------------------------------

void Form1::ShowNodeInPanel(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (node == m_ui->TreeView1->topLevelItem(0)) {
        ShowDatabaseInfo();
        return;
    }
    QTreeWidgetItem* parent = node->parent();
    if (!parent || parent->text(0) == file.toText())
        return; // a firm node
    ShowBalanceSheet(node);
}

void Form1::ShowDatabaseInfo() {
    installFieldGuards();
    nsheets = 0;
    nfirms = 0;
    skip([&] { ClearTextFields(Lock::Lock); });
    for (QLabel* label :
         {m_ui->Label16, m_ui->Label17, m_ui->Label18, m_ui->Label19, m_ui->Label23, m_ui->Label24})
        skip([&] { label->clear(); });
    skip([&] {
        m_ui->Frame10->hide();
        m_ui->Frame11->hide();
        m_ui->Frame9->hide();
        m_ui->Frame3->hide();
        m_ui->Frame5->show();
    });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });

    // A table that cannot be read leaves its count at 0; rs and cn are
    // closed on every way out. The counts read the firm's names alone, and
    // compare them where they are stored: no row is copied.
    const auto countRows = [&](const QString& table, int& count) {
        skip([&] { rs.openColumns(table, cn, {FirmNameColumn}); });
        skip([&] {
            for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                const platform::StoredText firm = rs.storedText(0);
                if (firm != EmptyValue && !firm.isEmpty())
                    ++count;
            }
        });
        skip([&] { rs.close(); });
    };
    skip([&] { cn.open(); });
    countRows(Tab2, nsheets);
    countRows(Tab1, nfirms);
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });

    const QFileInfo info(file.toText());
    if (!file.toText().isEmpty() && info.isFile()) {
        skip([&] {
            // Not every file system records a creation time.
            QDateTime created = info.birthTime();
            if (!created.isValid())
                created = info.lastModified();
            m_ui->Label16->setText(mediumDate(created));
        });
        skip([&] { m_ui->Label17->setText(platform::groupedWhole(double(info.size()))); });
        skip([&] { m_ui->Label18->setText(info.fileName()); });
        skip([&] { m_ui->Label19->setText(mediumDate(info.lastModified())); });
        skip([&] {
            m_ui->Text18->setPlainText(file.toText());
            setLocked(m_ui->Text18, true);
        });
    }
    skip([&] { m_ui->Label23->setText(QString::number(nsheets)); });
    skip([&] { m_ui->Label24->setText(QString::number(nfirms)); });
}

void Form1::ShowBalanceSheet(QTreeWidgetItem* node) {
    if (!node || !node->parent())
        return;
    installFieldGuards();
    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] {
        if (!m_ui->Frame10->isHidden() || !m_ui->Frame11->isHidden())
            return; // DELETE or EDIT stays
        m_ui->Frame3->setTitle(QStringLiteral("DATABASE"));
        m_ui->Frame10->hide();
        m_ui->Frame11->hide();
        m_ui->Frame9->hide();
        m_ui->Frame5->hide();
        m_ui->Frame3->show();
    });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });
    skip([&] { putText(m_ui->Text11, node->parent()->text(0)); });
    skip([&] { putText(m_ui->Text10, node->text(0)); });
    PanelReads read;
    read([&] { cn.open(); });
    read([&] { OpenTable(cn, rs, Tab2, LockMode::Read); });
    skip([&] {
        a = m_ui->Text11->text();
        b = m_ui->Text10->text();
    });
    bool found = false;
    read([&] { found = FindFirstBalanceSheet(cn, rs, a.toText(), b.toText()); });
    if (found) {
        for (QLineEdit* box : figureBoxes(*m_ui))
            skip([&] { setTypedMaxLength(box, 15); });
        const QStringList columns = figureColumns();
        const QList<QLineEdit*> boxes = figureBoxes(*m_ui);
        for (int i = 0; i < boxes.size(); ++i)
            skip([&] { putText(boxes[i], groupedFigure(rs.value(columns[i]))); });
        skip([&] { putText(m_ui->Text16, rs.value(tab2::SharePrice)); });
        skip([&] { showUnit(rs.value(tab2::FiguresIn)); });
        skip([&] { putText(m_ui->Text17, rs.value(tab2::ExchangeRate)); });
        skip([&] { putText(m_ui->Text6, rs.value(tab2::ShareholdersLocation)); });
        skip([&] { putText(m_ui->Text7, rs.value(tab2::ShareGraphLocation)); });
        skip([&] { caretToEnd(m_ui->Text6); });
        skip([&] { caretToEnd(m_ui->Text7); });
        skip([&] { emptyZeroFields(); });
    }
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });
    // The panel shows the key alone; that the file is held is said, as Open
    // and the saves say it, so that an empty panel is never taken for the
    // balance sheet.
    if (!read.held().isEmpty())
        skip([&] { showAttention(read.held()); });
    else if (read.failed() && !databaseGone(file.toText()).isEmpty())
        skip([&] { showAttention(databaseGone(file.toText())); });
}

QString Form1::groupedFigure(const QString& stored) {
    // Text that reads as no number is shown as it stands.
    return platform::groupedStoredFigure(stored).value_or(stored);
}

void Form1::showUnit(const QString& unit) {
    const int index = m_ui->Combo1->findText(unit, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->Combo1->setCurrentIndex(index);
    if (index < 0) {
        // A unit the list lacks, as stored: the program's own text.
        m_shownUnit = unit;
        m_ui->Combo1->setEditText(unit);
    }
}

void Form1::emptyZeroFields() {
    for (QLineEdit* field : lineFields(*m_ui))
        skip([&] {
            if (field->text() == EmptyValue)
                field->clear();
        });
    skip([&] {
        if (m_ui->Text18->toPlainText() == EmptyValue)
            m_ui->Text18->clear();
    });
    skip([&] {
        if (m_ui->Combo1->currentText() == EmptyValue) {
            m_ui->Combo1->setCurrentIndex(-1);
            m_ui->Combo1->clearEditText();
        }
    });
}

} // namespace valdrix
