// The General info pictures enlarged in windows of their own.

#include "app/window/form6.h"

#include "app/window/form7.h"
#include "app/window/form8.h"

namespace valdrix {

void Form6::openEnlargedPicture(int which) {
    const AnalysisModel& m = *m_model;
    const QImage& picture = which == 1 ? m.Image1 : m.Image2;
    // No balance sheet matched yet (its row is missing): the image is blank
    // and there is nothing to enlarge.
    if (picture.isNull())
        return;
    const QString names = m.selfirm + QLatin1Char(' ') + m.selperiod;
    if (which == 1)
        form7().get().open(QStringLiteral("Shareholders ") + names, picture);
    else
        form8().get().open(QStringLiteral("Share graph ") + names, picture);
}

} // namespace valdrix
