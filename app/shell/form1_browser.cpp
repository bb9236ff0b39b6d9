#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "platform/db/failures.h"
#include "platform/system/locations.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QTimer>
#include <QTreeWidgetItem>

#include <exception>
#include <vector>

namespace valdrix {

using platform::LockMode;
using platform::skip;
using platform::Value;
namespace ui = platform::ui;

namespace {

const QString kAttention = QStringLiteral("Attention");
// Only the root carries a key.
constexpr int kKeyRole = Qt::UserRole + 1;

QTreeWidgetItem* makeNode(const QString& text, const QIcon& picture) {
    return new ui::TickNode(text, picture);
}

// Another program holds the database that Open chose, or left it in a
// state the program refuses, and the tree and the database it shows were
// left as they were.
class HeldBeforeOpening : public platform::FileStateFailure {
public:
    using platform::FileStateFailure::FileStateFailure;
};

} // namespace

// ---- Open and Refresh --------------------------------------------------------

void Form1::on_Command1_clicked() {
    skip([&] { m_ui->Frame5->hide(); });
    skip([&] { m_ui->Frame3->show(); });
    skip([&] {
        m_ui->Frame10->hide();
        m_ui->Frame11->hide();
        m_ui->Frame9->hide();
    });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });
    skip([&] { m_ui->Frame3->setTitle(QStringLiteral("DATABASE")); });
    ClearTextFields(Lock::Lock);
    // A database that another program holds leaves the main window on the
    // one it shows: what names it is put aside.
    const platform::Value shownFile = file;
    const platform::Value shownPrecfile = precfile;
    const QString shownPick = CommonDialog1.fileName;
    const QString shownConnection = cn.connectionString();
    file = QString();

    bool treeKept = false;
    QString inUse;
    const bool opened = TrapDatabaseWork(
        [&] {
            CommonDialog1.fileName.clear();
            CommonDialog1.filter = DatabaseFileFilter;
            ui::dialogs().openFile(CommonDialog1);
            CommonDialog1.initialFolder = platform::Locations::instance().programFolder();
            setCurrentDatabase(CommonDialog1.fileName);
            repaint();
            try {
                BuildDatabaseTree(TreeBuild::Opening);
            } catch (const HeldBeforeOpening&) {
                treeKept = true;
                throw;
            }
        },
        &inUse);
    if (opened)
        return;
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });
    if (treeKept) {
        file = shownFile;
        precfile = shownPrecfile;
        CommonDialog1.fileName = shownPick;
        cn.setConnectionString(shownConnection);
    }
    ui::dialogs().message(
        inUse.isEmpty() ? QStringLiteral("File not selected or database not valid") : inUse,
        ui::Buttons::Ok, ui::Icon::Exclamation, kAttention);
}

void Form1::on_mnufileapri_triggered() {
    on_Command1_clicked();
}

void Form1::on_Command2_clicked() {
    for (int k = 1; k <= 8; ++k) {
        slotFirm(k) = QString();
        slotPeriod(k) = QString();
    }
    untickAll();
    m_ui->Frame10->hide();
    m_ui->Frame11->hide();
    m_ui->Frame9->hide();
    m_ui->Command4->setEnabled(false);
    m_ui->Command5->setEnabled(false);
    const QString location = m_ui->Text18->toPlainText();

    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] { m_ui->Text18->setPlainText(location); });
    skip([&] { m_ui->Frame3->setTitle(QStringLiteral("DATABASE")); });
    // The tree, the connection and the database that an analysis hands
    // back to all come from the one path, so the root's text, the firms and
    // every later write name the same database.
    skip([&] { setCurrentDatabase(CommonDialog1.fileName); });
    skip([&] { BuildDatabaseTree(TreeBuild::Rebuild); });
}

void Form1::setCurrentDatabase(const QString& path) {
    file = path;
    precfile = path;
    CommonDialog1.fileName = path;
    cn.setConnectionString(platform::Connection::prefix() + path);
}

void Form1::on_mnufileagg_triggered() {
    on_Command2_clicked();
}

// ---- The tree ----------------------------------------------------------------

void Form1::BuildDatabaseTree(TreeBuild form) {
    ui::TickTree* tree = m_ui->TreeView1;
    if (form != TreeBuild::Opening && file.toText().isEmpty()) {
        ui::dialogs().message(QStringLiteral("No database opened"), ui::Buttons::Ok,
                              ui::Icon::Exclamation, kAttention);
        return;
    }
    // Skipped in the rebuild, thrown to the caller's failure path otherwise.
    const auto step = [&](auto&& statement) {
        if (form == TreeBuild::Rebuild)
            skip(statement);
        else
            statement();
    };

    // The database is opened before the old nodes go: when another program
    // holds it (or left it in a state refused), the tree stays as it was and
    // the message names the cause.
    std::exception_ptr notOpened;
    if (form != TreeBuild::RebuildOnOpenConnection) {
        if (form == TreeBuild::Opening)
            step([&] { cn.setConnectionString(platform::Connection::prefix() + file.toText()); });
        try {
            cn.open();
        } catch (const platform::FileStateFailure& held) {
            if (form == TreeBuild::Opening)
                throw HeldBeforeOpening(held.message());
            ui::dialogs().message(held.message(), ui::Buttons::Ok, ui::Icon::Exclamation,
                                  kAttention);
            return;
        } catch (...) {
            notOpened = std::current_exception();
        }
    }

    untick = nullptr; // its node is about to go
    step([&] { tree->clear(); });
    if (form == TreeBuild::RebuildOnOpenConnection)
        step([&] { rs.close(); });
    else if (notOpened)
        step([&] { std::rethrow_exception(notOpened); });
    step([&] { OpenTable(cn, rs, Tab1, LockMode::Read); });

    QTreeWidgetItem* root = nullptr;
    step([&] {
        root = makeNode(file.toText(), treeImage(1));
        root->setData(0, kKeyRole, QStringLiteral("root"));
        tree->addTopLevelItem(root);
        root->setExpanded(true);
    });

    // A firm's balance sheets are gathered under its node before the node
    // joins the tree, so the tree takes each firm in one insertion. Firms
    // mostly share their periods: the nodes share their texts too. Mostly
    // slot by slot, so a slot that holds what the same slot of the firm
    // before held takes that text as it is, without a copy to look up.
    const QIcon firmPicture = treeImage(2);
    const QIcon sheetPicture = treeImage(3);
    QHash<QString, QString> periods;
    std::vector<QString> slotTexts;
    while (!rs.eof()) {
        step([&] {
            if (rs.storedText(0) == EmptyValue)
                return;
            QTreeWidgetItem* firm = makeNode(rs.value(0), firmPicture);
            const int columns = rs.fieldCount();
            slotTexts.resize(columns);
            for (int pos = 1; pos <= columns - 1; ++pos) {
                const platform::StoredText period = rs.storedText(pos);
                if (period == EmptyValue)
                    continue;
                QString& text = slotTexts[pos];
                if (text.isNull() || period != text) {
                    const QString read = period.toString();
                    auto shared = periods.constFind(read);
                    if (shared == periods.constEnd())
                        shared = periods.insert(read, read);
                    text = *shared;
                }
                firm->addChild(makeNode(text, sheetPicture));
            }
            if (!root) {
                delete firm;
                throw platform::Failure(QStringLiteral("Object variable not set"));
            }
            root->addChild(firm);
        });
        step([&] { rs.moveNext(); });
        if (form == TreeBuild::Rebuild && !rs.isOpen())
            break;
    }
    step([&] { rs.close(); });
    if (form != TreeBuild::RebuildOnOpenConnection)
        step([&] { cn.close(); });
}

QList<QTreeWidgetItem*> Form1::treeNodes() const {
    return m_ui->TreeView1->nodes();
}

int Form1::countTicked() const {
    return m_ui->TreeView1->tickedCount();
}

void Form1::untickAll() {
    for (QTreeWidgetItem* node : m_ui->TreeView1->tickedNodes())
        m_ui->TreeView1->setTicked(node, false);
}

void Form1::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (node == m_ui->TreeView1->topLevelItem(0)) {
        ShowDatabaseInfo();
        return;
    }
    QTreeWidgetItem* selected = m_ui->TreeView1->currentItem();
    if (!selected)
        selected = node;
    if (selected->parent() && selected->parent()->text(0) == file.toText())
        return; // a firm: nothing to show
    ShowBalanceSheet(selected);
}

void Form1::TreeView1_MouseMove() {
    if (!m_ui->Command13->isHidden() || !m_ui->Command14->isHidden())
        setHint(QStringLiteral("Tick the balance sheets for the analysis"));
    else if (file.toText().isEmpty())
        setHint(defaultHint());
    else
        setHint(QStringLiteral("Balance sheets in the selected database, click on the directory "
                               "of database for further information"));
}

// ---- The selection -----------------------------------------------------------

void Form1::on_mnuanalper_triggered() {
    enterSelectionMode(true);
}

void Form1::on_mnuanalsoc_triggered() {
    enterSelectionMode(false);
}

void Form1::enterSelectionMode(bool onPeriods) {
    antype = 0;
    for (int k = 1; k <= 8; ++k) {
        slotFirm(k) = QString();
        slotPeriod(k) = QString();
    }
    if (file.toText().isEmpty()) {
        ui::dialogs().message(QStringLiteral("Open a database before starting the analysis"),
                              ui::Buttons::Ok, ui::Icon::Exclamation, kAttention);
        return;
    }
    ResetDataPanel();
    m_ui->Frame3->show();
    m_ui->Frame5->hide();
    m_ui->TreeView1->setCheckboxes(true);
    m_ui->Command13->setVisible(onPeriods);
    m_ui->Command14->setVisible(!onPeriods);
    untickAll();
}

bool Form1::onPeriodsMode() const {
    return !m_ui->Command13->isHidden();
}

void Form1::TreeView1_NodeCheck(QTreeWidgetItem* node) {
    antype = 0;
    spunta = QString();
    if (!node)
        return;
    ui::TickTree* tree = m_ui->TreeView1;
    const bool isRoot = node == tree->topLevelItem(0);
    QTreeWidgetItem* parent = node->parent();
    if (isRoot || (parent && parent->text(0) == file.toText())) {
        untick = node;
        m_timer1->start();
        return;
    }
    const QString firm = parent ? parent->text(0) : QString();
    const QString period = node->text(0);
    spunta = onPeriodsMode() ? firm : period;
    const QString group = spunta.toText();

    if (tree->ticked(node)) {
        const int ticks = countTicked();
        if (ticks == 1) {
            spuntx = group;
            a1 = firm;
            b1 = period;
            for (int k = 2; k <= 8; ++k) {
                slotFirm(k) = QString();
                slotPeriod(k) = QString();
            }
        } else if (spuntx == group) {
            for (int k = 2; k <= 8; ++k) {
                if (slotFirm(k).toText().isEmpty()) {
                    slotFirm(k) = firm;
                    slotPeriod(k) = period;
                    break;
                }
            }
        } else {
            for (QTreeWidgetItem* other : tree->tickedNodes())
                if (other != node)
                    tree->setTicked(other, false);
            spuntx = group;
            a1 = firm;
            b1 = period;
            for (int k = 2; k <= 8; ++k) {
                slotFirm(k) = QString();
                slotPeriod(k) = QString();
            }
        }
    } else {
        const bool periods = onPeriodsMode();
        for (int k = 1; k <= 8; ++k) {
            const bool match =
                periods ? slotPeriod(k).toText() == period : slotFirm(k).toText() == firm;
            if (!match)
                continue;
            for (int j = k; j <= 7; ++j) {
                slotFirm(j) = slotFirm(j + 1);
                slotPeriod(j) = slotPeriod(j + 1);
            }
            a8 = QString();
            b8 = QString();
        }
    }
    nspunte = countTicked();
}

void Form1::Timer1_Timer() {
    m_timer1->stop();
    QTreeWidgetItem* node = untick;
    untick = nullptr;
    // The node may have gone with a rebuilt tree since the refused tick;
    // the tree answers for its ticked nodes without reading this one.
    if (node && m_ui->TreeView1->ticked(node))
        m_ui->TreeView1->setTicked(node, false);
}

} // namespace valdrix
