/*
 * Shows chart 0 of a chart space in a frameless chart view and follows the space's changed and
 * visibilityChanged signals. Bursts of changes are folded into one queued redraw, and each redraw
 * swaps in a freshly built chart.
 */
#include "platform/chart/chartspaceview.h"
#include "platform/chart/chartrender.h"
#include "platform/chart/chartspace.h"

#include <QChart>
#include <QChartView>
#include <QVBoxLayout>

namespace platform {

ChartSpaceView::ChartSpaceView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QChartView(this);
    m_view->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_view);
    refresh();
}

void ChartSpaceView::setChartSpace(ChartSpace* space) {
    // Drops every link to the previous space, so its signals no longer redraw or hide this widget.
    if (m_space)
        disconnect(m_space, nullptr, this, nullptr);
    m_space = space;
    if (space) {
        connect(space, &ChartSpace::changed, this, &ChartSpaceView::scheduleRefresh);
        connect(space, &ChartSpace::visibilityChanged, this, &QWidget::setVisible);
        setVisible(space->isVisible());
    }
    refresh();
}

void ChartSpaceView::scheduleRefresh() {
    // Further changes that arrive before the queued refresh runs need no second refresh.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &ChartSpaceView::refresh, Qt::QueuedConnection);
}

void ChartSpaceView::refresh() {
    m_pending = false;
    QChart* old = m_view->chart();
    QChart* chart = nullptr;
    if (m_space && m_space->chartCount() > 0)
        chart = buildChart(m_space->describe(0));
    else
        chart = new QChart; // an empty control
    chart->setAnimationOptions(QChart::NoAnimation);
    m_view->setChart(chart);
    // The old chart is deleted only after the view holds the new one, so the view never points at
    // a deleted chart.
    delete old;
}

} // namespace platform
