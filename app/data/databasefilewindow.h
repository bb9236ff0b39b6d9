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
// closes), and the hints they write into the main window's status bar.
class DatabaseFileWindow : public QWidget {
    Q_OBJECT
public:
    explicit DatabaseFileWindow(QWidget* parent = nullptr);

    // The activation step of the window.
    virtual void Form_Activate() = 0;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runActivation();

    QHash<QObject*, std::function<void()>> m_mouseMove;
    bool m_activationDue = false;
};

} // namespace valdrix
