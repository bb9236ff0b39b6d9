#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "app/window/form6.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/ticktree.h"
#include "platform/ui/waitcursor.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace valdrix {

using platform::isOne;
using platform::skip;
using platform::Value;
namespace ui = platform::ui;

namespace {

const QString kAttention = QStringLiteral("Attention");

// The analysis window's icon for an analysis on firms, read before the
// window is touched; a null icon when the file cannot be read.
QIcon firmsIcon() {
    const QString path = platform::joinPath(platform::Locations::instance().programFolder(),
                                            QStringLiteral("\\graph07.ico"));
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

// ---- Launch ------------------------------------------------------------------

void Form1::on_Command13_clicked() {
    launch(0);
}

void Form1::on_Command14_clicked() {
    launch(1);
}

QString Form1::confirmationText() {
    QStringList lines;
    for (int k = 1; k <= 8; ++k)
        lines << slotFirm(k).toText().toUpper() + QStringLiteral("   ") + slotPeriod(k).toText();
    return QStringLiteral("Proceed with the financial statement analysis\n"
                          "according to the order of selection ?\n\n") +
           lines.join(QLatin1Char('\n'));
}

void Form1::launch(int t) {
    if (countTicked() == 0) {
        ui::dialogs().message(QStringLiteral("One balance sheet at least needed for the analysis"),
                              ui::Buttons::Ok, ui::Icon::Exclamation, kAttention);
        return;
    }
    if (ui::dialogs().message(confirmationText(), ui::Buttons::YesNo, ui::Icon::None, kAttention) !=
        ui::Answer::Yes)
        return;
    if (t == 1)
        antype = 1;
    ui::WaitCursor::set();

    // The settings store never stops an analysis: what it cannot record is
    // passed over. The record reaches the settings file in one write.
    skip([&] {
        RecentStore store = recent();
        const auto batch = store.batch();
        if (store.SameAsRecentSlot1(*this))
            return;
        store.ShiftRecentSlots(4);
        const QString caption =
            t == 0 ? QStringLiteral("Analysis on periods, firm (") + a1.toText().toUpper() +
                         QStringLiteral(")") + QStringLiteral(", n° periods (") +
                         QString::number(nspunte) + QStringLiteral(")")
                   : QStringLiteral("Analysis on firms, period (") + b1.toText().toUpper() +
                         QStringLiteral(")") + QStringLiteral(", n° firms (") +
                         QString::number(nspunte) + QStringLiteral(")");
        store.WriteRecentSlot1(*this, caption);
        store.RefreshRecentMenu(*this);
    });

    if (!platform::trap([&] { OpenAnalysisWindow(t); })) {
        // Never leave the user with a disabled main window.
        form6().unload();
        setEnabled(true);
        ui::WaitCursor::restore();
    }
}

void Form1::OpenAnalysisWindow(int t) {
    // Read before the window is touched: an icon that cannot be read leaves
    // the window its own and the analysis goes on.
    const QIcon icon = t == 0 ? QIcon() : firmsIcon();
    Form6& window = form6().get();
    // A database that another program held while the window loaded would
    // give a window without a figure: the file is named as in use instead,
    // and the window never shows.
    if (const QString inUse = window.databaseHeld(); !inUse.isEmpty()) {
        form6().unload();
        ui::WaitCursor::restore();
        ui::dialogs().message(inUse, ui::Buttons::Ok, ui::Icon::Exclamation, kAttention);
        throw platform::Failure(inUse);
    }
    if (!icon.isNull())
        window.setWindowIcon(icon);
    window.Show();
    Form6* shown = form6().peek();
    if (!shown)
        return;
    shown->setWindowTitle(
        t == 0 ? QStringLiteral("Financial statement analysis on periods for firm ") +
                     a1.toText().toUpper()
               : QStringLiteral("Financial statement analysis on firms for period ") +
                     b1.toText().toUpper());
    // Values another program stored that the analysis cannot read
    // are named once, so that an empty cell is not taken for a measure
    // that came out empty by itself; so are figures that can mean two
    // numbers a thousand times apart, with the number taken, and the places
    // where precision is lost.
    const QStringList unreadable = shown->unreadableFigures();
    const QStringList twoReadings = shown->twoReadingFigures();
    const QStringList inexact = shown->precisionLost();
    if (unreadable.isEmpty() && twoReadings.isEmpty() && inexact.isEmpty())
        return;
    // Eight balance sheets of thirteen figures each could fill a screen.
    const auto listed = [](const QStringList& figures) {
        const int most = 16;
        QStringList lines = figures.mid(0, most);
        if (figures.size() > most)
            lines << QStringLiteral("and %1 more").arg(figures.size() - most);
        return lines.join(QLatin1Char('\n'));
    };
    QStringList paragraphs;
    if (!unreadable.isEmpty())
        paragraphs << QStringLiteral("These stored values cannot be read by the analysis: "
                                     "figures that are no numbers, units other than its six, "
                                     "rates that are no numbers. They and every measure "
                                     "computed from them are left empty:\n\n") +
                          listed(unreadable);
    if (!twoReadings.isEmpty())
        paragraphs << QStringLiteral("These stored figures can be read as two numbers, a "
                                     "thousand times apart; the analysis took the number "
                                     "shown, as the data panel does:\n\n") +
                          listed(twoReadings);
    if (!inexact.isEmpty())
        paragraphs << QStringLiteral("Precision is lost here: the analysis computes with "
                                     "about 16 digits. A figure of more digits is computed as "
                                     "the number shown; a sum that would not be exact is left "
                                     "empty, with every measure computed from it:\n\n") +
                          listed(inexact);
    ui::dialogs().message(paragraphs.join(QStringLiteral("\n\n")), ui::Buttons::Ok,
                          ui::Icon::Exclamation, kAttention);
}

void Form1::RestoreAfterAnalysis() {
    skip([&] { setEnabled(true); });
    // The open-database dialog's file name comes back too: a search for a
    // moved database put another file there, which Refresh and Delete
    // database would otherwise take for the one the tree shows.
    skip([&] { setCurrentDatabase(precfile.toText()); });
    if (!isOne(darecenti))
        return;
    for (int k = 1; k <= 8; ++k) {
        slotFirm(k) = QString();
        slotPeriod(k) = QString();
    }
    skip([&] { untickAll(); });
    darecenti = 0;
}

// ---- Re-running a recent analysis ----------------------------------------------

void Form1::on_mnufilerecenti1_triggered() {
    rerunRecent(1);
}

void Form1::on_mnufilerecenti2_triggered() {
    rerunRecent(2);
}

void Form1::on_mnufilerecenti3_triggered() {
    rerunRecent(3);
}

void Form1::on_mnufilerecenti4_triggered() {
    rerunRecent(4);
}

void Form1::rerunRecent(int n) {
    if (recentCaption(n) == recentPrefix(n))
        return;
    form6().unload();
    // What the analysis hands back: the database shown now, which Delete
    // database may have forgotten since the last Open.
    precfile = file;
    ui::WaitCursor::set();
    darecenti = 1;
    RecentStore store = recent();
    skip([&] { store.ReadRecentSlot(*this, n); });
    if (n > 1)
        skip([&] { store.MoveRecentToFront(*this, n); });

    bool started = false;
    platform::trap([&] {
        // Only a file counts as there: a folder, a named pipe or a device of
        // that name is as missing as a name that went, and is looked for.
        const QFileInfo info(file.toText());
        const bool present = !file.toText().isEmpty() && info.isFile() && !info.isHidden();
        if (!present) {
            ui::WaitCursor::restore();
            const QString question = QStringLiteral("File not found ") + file.toText() +
                                     QStringLiteral("\nthe database could have been moved, "
                                                    "renamed or deleted\n\nManual research "
                                                    "required ?");
            if (ui::dialogs().message(question, ui::Buttons::YesNo, ui::Icon::None, kAttention) !=
                ui::Answer::Yes)
                return;
            CommonDialog1.fileName.clear();
            CommonDialog1.filter = DatabaseFileFilter;
            ui::dialogs().openFile(CommonDialog1);
            CommonDialog1.initialFolder = platform::Locations::instance().programFolder();
            file = CommonDialog1.fileName;
            if (file.toText().isEmpty())
                return;
            repaint();
            ui::WaitCursor::set();
            platform::settings().save(kSettingsApp, recentSection(1), QStringLiteral("database"),
                                      file.toText());
        }
        cn.setConnectionString(platform::Connection::prefix() + file.toText());
        // "0" and "1" as stored compare with the numbers; other text fails.
        const int t = antype == Value(0) ? 0 : 1;
        OpenAnalysisWindow(t);
        started = form6().loaded();
    });
    if (started)
        return;

    // Ended without an analysis window: the main window goes back to the
    // database it shows, as closing the window would have left it.
    if (form6().loaded())
        form6().unload();
    else
        RestoreAfterAnalysis();
    ui::WaitCursor::restore();
}

} // namespace valdrix
