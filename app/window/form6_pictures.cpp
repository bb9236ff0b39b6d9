// The General info pictures enlarged in windows of their own.

#include "app/window/form6.h"

#include "app/window/form7.h"
#include "app/window/form8.h"

namespace valdrix {

void Form6::openEnlargedPicture(int which) {
    const AnalysisModel& m = *m_model;
    const QString names = m.selfirm + QLatin1Char(' ') + m.selperiod;
    if (which == 1)
        form7().get().open(QStringLiteral("Shareholders ") + names, m.Image1);
    else
        form8().get().open(QStringLiteral("Share graph ") + names, m.Image2);
}

} // namespace valdrix
