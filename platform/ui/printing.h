#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

QT_BEGIN_NAMESPACE
class QPainter;
class QWidget;
QT_END_NAMESPACE

#include <functional>
#include <memory>

namespace platform::ui {

// What a window draws itself on paper, over its own drawing: in the
// window's coordinates (pixels of a 96-dpi screen), at the paper's
// resolution. A graph the window shows as a picture is drawn so from the
// graph itself.
using PaperDrawing = std::function<void(QPainter&)>;

// One print job on the printer the user chooses in the printer dialog: the
// windows printed into it are the pages of one document, which ends when
// the job is ended and is discarded when it is killed. Operations that fail
// throw Failure.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    // The printer dialog. A Cancel returns false. Choosing a printer here
    // applies to this job only; the system's default printer stays.
    virtual bool showPrinter() = 0;
    // The number of copies chosen in the dialog (1 before it).
    virtual int copies() const = 0;
    // The orientation the printer dialog proposes (portrait unless set).
    virtual void setLandscape(bool landscape) = 0;
    // Prints a window's client area on a page of its own, drawn at the
    // printer's resolution (drawWindow), so that its texts stay texts and
    // its lines sharp; `over` is drawn over it the same way.
    virtual void printWindow(QWidget& window, const PaperDrawing& over = {}) = 0;
    // Ends the document and sends it to the printer.
    virtual void endDoc() = 0;
    // Discards the document; nothing more of it is printed.
    virtual void killDoc() = 0;
};

// Where print jobs come from: the real printers unless a test installed
// others.
class Printing {
public:
    virtual ~Printing() = default;
    virtual std::unique_ptr<PrintJob> newJob() = 0;
};

Printing& printing();
// Installs p (not owned); nullptr goes back to the real printers.
void setPrinting(Printing* p);

// Draws a window's client area, as it is now, with a painter on any device,
// at the device's own resolution: scaled from its size on a screen of 96
// dots per inch to fill `page` as far as its proportions allow, centred
// across the page from its top; then `over` in the same place and scale.
void drawWindow(QPainter& painter, QWidget& window, const QRectF& page,
                const PaperDrawing& over = {});

// The platform's printers through Qt's printer dialog (reached through
// dialogs(), so a script can answer it). Where no printer is installed the
// dialog offers a PDF file, named beforehand in the home folder.
class QtPrinting : public Printing {
public:
    std::unique_ptr<PrintJob> newJob() override;
    // The PDF file offered when no printer is installed.
    static QString defaultPdfFile();
};

// A test double: answers the printer dialog from a script and records the
// documents that were sent, page by page.
class RecordingPrinting : public Printing {
public:
    struct Document {
        QList<QImage> pages;
        // For each page, the resolution its painter drew at (dots per inch).
        QList<int> resolutions;
        bool landscape = false;
    };

    RecordingPrinting();
    ~RecordingPrinting() override;
    // Installs itself as printing() for its lifetime.
    void install();

    // The next printer dialog: accepted with that many copies, or cancelled.
    void setNextPrinter(int copies);
    void setNextCancel();
    // The page with this number (from 1, counted over the whole run) fails.
    void failOnPage(int page) { m_failOnPage = page; }
    // The resolution of the paper, in dots per inch (96 unless set): a
    // window printed is drawn at it.
    void setResolution(int dpi) { m_dpi = dpi; }
    // The printable area of the paper in dots; unless set, as large as the
    // window printed on it wants at the paper's resolution.
    void setPaperSize(const QSize& dots) { m_paper = dots; }
    // What the printed widget looked like while each page was printed is in
    // the page itself; onPage lets a test look at the program in between.
    std::function<void(const QImage&)> onPage;

    std::unique_ptr<PrintJob> newJob() override;

    const QList<Document>& sent() const { return m_sent; }
    int dialogsShown() const { return m_dialogs; }
    int jobsKilled() const { return m_killed; }
    int pagesPrinted() const { return m_pages; }
    // Scripted dialog answers nobody used.
    int pendingAnswers() const { return int(m_answers.size()); }

private:
    class Job;
    friend class Job;
    QList<int> m_answers; // copies, or 0 for a Cancel
    QList<Document> m_sent;
    int m_dialogs = 0;
    int m_killed = 0;
    int m_pages = 0;
    int m_failOnPage = 0;
    int m_dpi = 96;
    QSize m_paper;
    bool m_installed = false;
    Printing* m_previous = nullptr;
};

} // namespace platform::ui
