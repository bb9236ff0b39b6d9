#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class Sheet;
}

namespace valdrix {

// The stored templates of the analysis window's six sheets, "Spreadsheet1" to
// "Spreadsheet6": labels, explanations, stored numbers, formulas, number
// formats, look, sizes, lock flags and display settings.
QStringList templateNames();

// Lays a template into a fresh sheet. Throws platform::Failure for a name that
// has no template.
void loadTemplate(const QString& name, platform::Sheet& sheet);

} // namespace valdrix
