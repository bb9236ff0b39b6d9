#pragma once

#include "platform/chart/chartspace.h"

#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace platform {

// The chart space control on a window: draws chart 0 of its chart space and
// redraws when the charts or their data change; shows and hides with it.
class ChartSpaceView : public QWidget {
    Q_OBJECT
public:
    explicit ChartSpaceView(QWidget* parent = nullptr);
    void setChartSpace(ChartSpace* space);
    ChartSpace* chartSpace() const { return m_space; }
    // Draws the chart again now (changes are otherwise drawn once control
    // returns to the event loop).
    void refresh();

private:
    void scheduleRefresh();

    QPointer<ChartSpace> m_space;
    QChartView* m_view = nullptr;
    bool m_pending = false;
};

} // namespace platform
