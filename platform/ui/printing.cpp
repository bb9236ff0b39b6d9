/*
 * Makes print jobs for the real printers through Qt and for a test double that records pages; both
 * draw each window with drawWindow. printing() hands out the installed Printing, else one static
 * QtPrinting. A QtPrintJob opens its painter on the first page, adds a page for each later window,
 * and sends everything when endDoc ends the painter. The recording job paints each window onto a
 * white image of the scripted resolution and size, and keeps the document only if endDoc sees
 * pages. Installing saves the previous Printing, and the destructor puts it back.
 */
#include "platform/ui/printing.h"

#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include <QPageLayout>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Null while no test has installed anything, so printing() falls back to QtPrinting.
Printing* g_installed = nullptr;

// Window pictures are drawn at the size they have on a screen of this many
// dots per inch.
constexpr double kScreenDpi = 96.0;

class QtPrintJob : public PrintJob {
public:
    QtPrintJob() : m_printer(QPrinter::HighResolution) {
        // Set before any dialog, so with no printers the dialog offers this PDF file.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            m_printer.setOutputFormat(QPrinter::PdfFormat);
            m_printer.setOutputFileName(QtPrinting::defaultPdfFile());
        }
    }
    ~QtPrintJob() override {
        if (m_painter.isActive())
            m_painter.end();
    }

    bool showPrinter() override {
        if (!dialogs().printDialog(m_printer))
            return false;
        // A copy count below 1 counts as 1, so copies() is always at least 1 after an accepted
        // dialog.
        m_copies = std::max(1, m_printer.copyCount());
        // The copies are printed as pages of their own; the printer must not
        // repeat the document on top of that.
        m_printer.setCopyCount(1);
        return true;
    }

    int copies() const override { return m_copies; }

    void setLandscape(bool landscape) override {
        m_printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }

    void printWindow(QWidget& window, const PaperDrawing& over) override {
        startPage();
        // The painter's viewport is the printable page in device dots.
        drawWindow(m_painter, window, QRectF(m_painter.viewport()), over);
    }

    void endDoc() override {
        // A job with no pages never began its painter, so ending it sends nothing and does not
        // fail.
        if (m_painter.isActive() && !m_painter.end())
            throw Failure(QStringLiteral("The document cannot be sent to the printer"));
    }

    void killDoc() override {
        if (m_painter.isActive()) {
            // Aborting before end keeps the pages drawn so far from being sent.
            m_printer.abort();
            m_painter.end();
        }
    }

private:
    // The first window begins the painter, which opens page one; each later window asks for a new
    // page.
    void startPage() {
        if (!m_painter.isActive()) {
            if (!m_painter.begin(&m_printer))
                throw Failure(QStringLiteral("The printer cannot be used"));
        } else if (!m_printer.newPage()) {
            throw Failure(QStringLiteral("The printer cannot start a page"));
        }
    }

    QPrinter m_printer;
    QPainter m_painter;
    int m_copies = 1;
};

} // namespace

Printing& printing() {
    static QtPrinting qt;
    return g_installed ? *g_installed : qt;
}

void setPrinting(Printing* p) {
    g_installed = p;
}

void drawWindow(QPainter& painter, QWidget& window, const QRectF& page, const PaperDrawing& over) {
    // Qt draws a widget straight onto a printer only as one bitmap; recorded
    // as drawing commands first, its texts and lines reach the paper as
    // they are. Played back, the recording takes the device's resolution.
    QPicture drawing;
    {
        QPainter recorder(&drawing);
        window.render(&recorder, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // For a 600-dpi printer toDevice is 6.25, so a 400x300 window needs 2500x1875 dots.
    const double toDevice = painter.device()->logicalDpiX() / kScreenDpi;
    const QSizeF size = QSizeF(window.size()) * toDevice;
    if (size.isEmpty())
        return;
    // As large as the page allows, in the window's proportions: centred
    // across, from the top down.
    const double fit = std::min(page.width() / size.width(), page.height() / size.height());
    // With a 4800x6600 page and that 2500x1875 size, fit = min(1.92, 3.52) = 1.92: the window
    // fills the width and the left offset is 0.
    painter.save();
    painter.translate(page.left() + (page.width() - size.width() * fit) / 2, page.top());
    // The inner save keeps the picture's scale away from `over`, which is then scaled from the
    // same translated origin.
    painter.save();
    painter.scale(fit * kScreenDpi / drawing.logicalDpiX(),
                  fit * kScreenDpi / drawing.logicalDpiY());
    painter.drawPicture(0, 0, drawing);
    painter.restore();
    if (over) {
        // Straight onto the device: a recording would replay its clipping
        // out of place.
        painter.scale(fit * toDevice, fit * toDevice);
        over(painter);
    }
    painter.restore();
}

std::unique_ptr<PrintJob> QtPrinting::newJob() {
    return std::make_unique<QtPrintJob>();
}

QString QtPrinting::defaultPdfFile() {
    return joinPath(Locations::instance().homeFolder(), QStringLiteral("Valdrix report.pdf"));
}

// ---- Recording double ---------------------------------------------------------

class RecordingPrinting::Job : public PrintJob {
public:
    explicit Job(RecordingPrinting& owner) : m_owner(owner) {}

    bool showPrinter() override {
        ++m_owner.m_dialogs;
        // When the script runs out, the answer is 0, which is a cancel. The dialog is still
        // counted.
        const int answer = m_owner.m_answers.isEmpty() ? 0 : m_owner.m_answers.takeFirst();
        if (answer <= 0)
            return false;
        m_copies = answer;
        return true;
    }
    int copies() const override { return m_copies; }
    void setLandscape(bool landscape) override { m_doc.landscape = landscape; }
    void printWindow(QWidget& window, const PaperDrawing& over) override {
        // Paper of the chosen resolution and size.
        const double dpi = m_owner.m_dpi;
        // Without a set paper size, a 300x200 window at 192 dpi gets 600x400 dots.
        const QSize size = m_owner.m_paper.isEmpty()
                               ? (QSizeF(window.size()) * dpi / kScreenDpi).toSize()
                               : m_owner.m_paper;
        QImage paper(size, QImage::Format_RGB32);
        // 96 dpi gives 3780 dots per metre, so the image reports about 96 dpi back.
        paper.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        paper.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            drawWindow(painter, window, QRectF(paper.rect()), over);
        }
        ++m_owner.m_pages;
        // Pages are counted over the whole run before this check, so failOnPage(2) fails on the
        // second page of any job. The failing page is not kept, and 0 never matches.
        if (m_owner.m_failOnPage == m_owner.m_pages)
            throw Failure(QStringLiteral("The printer failed"));
        if (m_owner.onPage)
            m_owner.onPage(paper);
        m_doc.pages.append(paper);
        m_doc.resolutions.append(paper.logicalDpiX());
    }
    void endDoc() override {
        // A document without pages is not recorded as sent.
        if (!m_doc.pages.isEmpty())
            m_owner.m_sent.append(m_doc);
        restart();
    }
    void killDoc() override {
        ++m_owner.m_killed;
        restart();
    }
    // A new document on the same paper.
    void restart() {
        // The next document keeps the orientation that was set.
        const bool landscape = m_doc.landscape;
        m_doc = {};
        m_doc.landscape = landscape;
    }

private:
    RecordingPrinting& m_owner;
    Document m_doc;
    int m_copies = 1;
};

RecordingPrinting::RecordingPrinting() = default;

RecordingPrinting::~RecordingPrinting() {
    // Restores only while still installed, so a Printing installed later stays in place.
    if (m_installed && g_installed == this)
        setPrinting(m_previous);
}

void RecordingPrinting::install() {
    // A second install would overwrite m_previous with this object itself.
    if (m_installed)
        return;
    m_previous = g_installed;
    setPrinting(this);
    m_installed = true;
}

void RecordingPrinting::setNextPrinter(int copies) {
    // Counts below 1 become 1, so only setNextCancel scripts a cancel.
    m_answers.append(std::max(1, copies));
}

void RecordingPrinting::setNextCancel() {
    m_answers.append(0);
}

std::unique_ptr<PrintJob> RecordingPrinting::newJob() {
    return std::make_unique<Job>(*this);
}

} // namespace platform::ui
