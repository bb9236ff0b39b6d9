#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/window/form6.h"

namespace valdrix {

platform::ui::WindowRole windowRole(WindowKind kind) {
    using platform::ui::Placement;
    const auto mainWindow = []() -> QWidget* { return form1().peek(); };
    // The analysis window's own role leads on to the main window when the
    // analysis window is hidden (a report run).
    const auto analysisWindow = []() -> QWidget* { return form6().peek(); };
    switch (kind) {
    case WindowKind::WaitedFor:
        return {mainWindow, Placement::Centred, true};
    case WindowKind::Picture:
        return {analysisWindow, Placement::System, false};
    case WindowKind::Report:
        return {analysisWindow, Placement::Centred, true};
    }
    return {};
}

} // namespace valdrix
