#include "app/shell/module1.h"

#include "app/shell/form1.h"
#include "app/shell/form10.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/ui/formholder.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTime>

namespace valdrix {

platform::ui::FormHolder<Form1>& form1() {
    static platform::ui::FormHolder<Form1> holder;
    return holder;
}

platform::ui::FormHolder<Form10>& form10() {
    static platform::ui::FormHolder<Form10> holder;
    return holder;
}

QString startTimeText() {
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    const QLocale locale;
    return locale.toString(date, QLocale::LongFormat) + QStringLiteral(" ( ") +
           locale.toString(time, QLocale::ShortFormat) + QStringLiteral(" ) ");
}

QString reportFolder() {
    return platform::joinPath(platform::Locations::instance().programFolder(),
                              QStringLiteral("\\filereport"));
}

void ensureReportFolder() {
    const QString path = reportFolder();
    // exists() also covers a file, a dangling link or anything else there.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    QDir().mkdir(path);
}

void Main() {
    // The splash's loading starts its timer and loads the main window hidden.
    form10()->show();
    Form1& main = form1().get();

    // The steps below have no error handling of their own; a settings area
    // that cannot be written or a folder that cannot be made must not keep
    // the program from starting.
    platform::skip([&] { main.statusPanel(2)->setToolTip(startTimeText()); });
    RecentStore store = main.recent();
    platform::skip([&] { store.InitSettingsStore(); });
    platform::skip([&] { store.RefreshRecentMenu(main); });
    platform::skip([&] { main.Form_Activate(); });
    platform::skip([&] { ensureReportFolder(); });
}

int runProgram(int& argc, char** argv, const std::function<void()>& started) {
    QApplication app(argc, argv);
    const platform::ui::FormsScope forms;
    QApplication::setApplicationName(QStringLiteral("Valdrix"));
    Main();
    if (started)
        started();
    return app.exec();
}

} // namespace valdrix
