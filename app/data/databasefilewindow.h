#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

namespace valdrix {

class Form1;

// What the database-file windows (Form2 to Form5) share: a fixed-size
// window centred on the screen without minimise or maximise button, the
// activation step run when the window is shown or comes back from another
// of the program's windows (not when a message box or file picker over it
// closes), the unload step run when it closes, and the hints they write
// into the main window's status bar.
class DatabaseFileWindow : public QWidget {
    Q_OBJECT
public:
    // Held: the window's activation disables the main window, and its
    // unload enables it again (Form2, Form3); Free: the main window stays
    // as it is.
    enum class MainWindow { Free, Held };

    explicit DatabaseFileWindow(QWidget* parent = nullptr, MainWindow main = MainWindow::Free);

    // The activation step of the window.
    virtual void Form_Activate() = 0;
    // The unload step: gives a held main window back.
    void Form_Unload();

protected:
    // Call once the .ui is set up.
    void finishSetup();
    // A mouse move over w runs handler.
    void trackMouse(QWidget* w, std::function<void()> handler);
    // Writes the hint line of the main window, when it is loaded.
    static void writeHint(const QString& text);
    // The main window when loaded, else nullptr.
    static Form1* mainWindow();

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runActivation();

    const MainWindow m_main;
    QHash<QObject*, std::function<void()>> m_mouseMove;
    bool m_activationDue = false;
};

} // namespace valdrix
