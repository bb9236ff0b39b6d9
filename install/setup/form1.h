#pragma once

#include "install/common/installlock.h"
#include "install/common/installplan.h"
#include "install/common/record.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <sys/types.h>

class QFrame;
class QTimer;

namespace setup {

namespace Ui {
class Form1;
}

class Form2;

// The setup wizard: welcome, install folder, shortcuts, progress, finish.
// The pages lie on one another; the one on top is the one shown.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The window's loading; false when it ended the program.
    bool Form_Load();

    Ui::Form1* ui() const { return m_ui.get(); }
    // Object name of the page on top.
    QString topPage() const;
    // Width of the progress bar in twips.
    int barWidth() const { return m_bar; }
    // Every width the bar took since the installation started.
    QList<int> barSteps() const { return m_barSteps; }
    bool timerOn() const;
    pid_t makecab() const { return makecabTask; }
    bool installing() const { return m_installing; }
    // Essential steps of the installation that failed.
    QStringList failures() const { return m_failed; }
    // Ticks of Timer1 after which a running cabinet maker is stopped.
    static void setCabinetDeadline(int ticks);
    Form2* picker() const;

public slots:
    void on_Command1_clicked();  // welcome: Next
    void on_Command2_clicked();  // welcome: Cancel
    void on_Command3_clicked();  // install folder: Cancel
    void on_Command4_clicked();  // install folder: Next (the folder probe)
    void on_Command5_clicked();  // Browse
    void on_Command6_clicked();  // install folder: Back
    void on_Command7_clicked();  // shortcuts: Back
    void on_Command8_clicked();  // shortcuts: Cancel
    void on_Command9_clicked();  // shortcuts: Next (the installation)
    void on_Command10_clicked(); // finish: Exit
    void on_Timer1_timeout();
    void FinishInstall();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void endProgram();
    // The wizard's part of the end: the installers' lock given back, the
    // window gone.
    void leaveWizard();
    void setPageVisible(QFrame* page, bool visible);
    void runStep(const install::PlanStep& step);
    void setBar(int twips);
    // The default install folder, and its parent made when it is missing
    // (true when made here).
    QString defaultInstallDir() const;
    bool makeDefaultParent();
    // Why the install folder may not be installed into now, as the text of
    // the folder page's box; "" when it may.
    QString folderRefusal() const;
    // Whether an installation is recorded already (or the record cannot be
    // read): then the box that says where (or why) has been shown, and
    // setup must end.
    bool installRecorded() const;
    // The values of the install record, as the installation starts.
    QList<std::pair<QString, QString>> recordValues() const;
    // What the failure box advises, a step that works.
    QString advice() const;

    std::unique_ptr<Ui::Form1> m_ui;
    QTimer* Timer1 = nullptr;
    pid_t makecabTask = 0;
    int m_cabinetTicks = 0;
    bool m_makecabTimedOut = false;
    static int s_cabinetDeadline;
    int m_bar = 15;
    QList<int> m_barSteps;
    bool m_installing = false;
    QStringList m_failed;
    bool m_keptFiles = false; // files of the user's stand where shortcuts go
    std::unique_ptr<install::InstallPlan> m_plan;
    install::InstallLock m_lock; // held while the installation works
    QPointer<Form2> m_form2;
};

} // namespace setup
