/*
 * Lists the six sheet templates by name and loads one into a given sheet. The name is checked
 * against that list, the matching resource file is read as UTF-8, and its text is applied to the
 * sheet as a sheet script. The compiled-in resources are registered once, on the first load.
 */
#include "app/templates/sheets/templates.h"
#include "platform/sheet/sheet.h"
#include "platform/sheet/sheetscript.h"
#include "platform/value/failure.h"

#include <QFile>

// Resources of a static library are registered by hand.
static void initTemplateResources() {
    Q_INIT_RESOURCE(sheets);
}

namespace valdrix {

QStringList templateNames() {
    return {QStringLiteral("Spreadsheet1"), QStringLiteral("Spreadsheet2"),
            QStringLiteral("Spreadsheet3"), QStringLiteral("Spreadsheet4"),
            QStringLiteral("Spreadsheet5"), QStringLiteral("Spreadsheet6")};
}

void loadTemplate(const QString& name, platform::Sheet& sheet) {
    // The static's initializer runs only on the first call, so registration happens once before
    // any template file is opened.
    static const bool registered = (initTemplateResources(), true);
    (void)registered;
    if (!templateNames().contains(name))
        throw platform::Failure(QStringLiteral("There is no template \"%1\"").arg(name));
    QFile file(QStringLiteral(":/templates/sheets/%1.sheet").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Failure(QStringLiteral("The template \"%1\" cannot be read").arg(name));
    platform::applySheetScript(sheet, QString::fromUtf8(file.readAll()));
}

} // namespace valdrix
