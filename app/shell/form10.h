#pragma once

#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class Form10;
}

namespace valdrix {

// The splash window: shown by start-up, it loads the main window hidden,
// shows it after three seconds and closes itself three seconds later.
class Form10 : public QWidget {
    Q_OBJECT
public:
    explicit Form10(QWidget* parent = nullptr);
    ~Form10() override;

    Ui::Form10& ui() const { return *m_ui; }
    QTimer* Timer1() const { return m_timer1; }
    bool firstTickDone() const { return m_flag == 1; }

    // Each 3000 ms: the first tick shows the version, the credit text and
    // the main window; the second closes the splash.
    void Timer1_Timer();

private:
    std::unique_ptr<Ui::Form10> m_ui;
    QTimer* m_timer1 = nullptr;
    int m_flag = 0;
};

} // namespace valdrix
