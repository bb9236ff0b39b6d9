#pragma once

#include "install/common/installlock.h"
#include "install/common/installplan.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <sys/types.h>

class QFrame;
class QTimer;

namespace uninstall {

namespace Ui {
class Form1;
}

// The uninstaller: REMOVE or REPAIR on the first page, the databases
// warning, the progress page and the finish page, lying on one another.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The window's loading; false when it ended the program.
    bool Form_Load();

    Ui::Form1* ui() const { return m_ui.get(); }
    QString topPage() const;
    float barWidth() const { return m_bar; }
    QList<float> barSteps() const { return m_barSteps; }
    bool timer1On() const;
    bool timer2On() const;
    bool timer3On() const;
    pid_t expand() const { return expandTask; }
    float step() const { return restoreStep; }
    // Steps of the removal or the repair that failed.
    QStringList failures() const { return m_failed; }
    // Ticks of Timer2 after which a running extraction is stopped.
    static void setExtractionDeadline(int ticks);

    int dirFound = 0;
    int desktopLinkFound = 0;
    int menuFolderFound = 0;
    QString firstMdb;

public slots:
    void on_Command5_clicked(); // first page: Next (the scan)
    void on_Command6_clicked(); // databases page: Back
    void on_Command1_clicked(); // databases page: Next (the removal)
    void on_Command4_clicked(); // Cancel
    void on_Command2_clicked(); // Cancel
    void on_Command3_clicked(); // Exit
    void on_Timer1_timeout();   // the removal's finish
    void on_Timer2_timeout();   // watching the extraction
    void on_Timer3_timeout();   // the repair's finish
    void StartRepair();
    void RestoreFiles();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void removal();
    // Whether the removal looks for shortcuts of ours: the record says setup
    // made them, or says nothing.
    bool lookForShortcuts(const QString& flag) const;
    void removeRestoreSet();
    // Deletes the program's settings files; those at the recorded place too
    // when `recordedToo`.
    void removeSettings(bool recordedToo);
    void endProgram();
    void setPageVisible(QFrame* page, bool visible);
    void setBar(float twips);

    std::unique_ptr<Ui::Form1> m_ui;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    pid_t expandTask = 0;
    float restoreRemaining = 0;
    float restoreStep = 0;
    bool m_workOk = false; // the working folder is ours to fill and delete
    bool m_expandStarted = false;
    bool m_cabinetOk = false;        // the cabinet is a regular file
    bool m_extractorRefused = false; // not the extractor setup recorded
    bool m_expandTimedOut = false;
    int m_extractionTicks = 0;
    int m_expandExit = -1; // the extractor's status; -1 when not known
    static int s_extractionDeadline;
    bool m_onlyKept = false;         // the repair failed only at files of the user's
    bool m_diskFull = false;         // the repair stopped at a full disk
    bool m_extractorStopped = false; // its extractor was stopped, not refused the cabinet
    std::unique_ptr<install::ToolMessages> m_expandMessages;
    install::InstallLock m_lock;  // held while removing or repairing
    bool m_folderRefused = false; // the removal left the install folder, refused
    float m_bar = 15;
    QList<float> m_barSteps;
    QStringList m_failed;
};

} // namespace uninstall
