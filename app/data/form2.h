#pragma once

#include "app/data/databasefilewindow.h"
#include "platform/ui/formholder.h"

#include <memory>

class QPushButton;

namespace Ui {
class Form2;
}

namespace valdrix {

// The create-database window: one button for each of the three database
// files of the program folder, disabled while its file exists.
class Form2 : public DatabaseFileWindow {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    Ui::Form2& ui() const { return *m_ui; }

    // Disables the main window and the buttons of the files that exist.
    void Form_Activate() override;
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Command1_MouseMove();
    void Command3_MouseMove();
    void Command2_MouseMove();

public slots:
    void on_Command1_clicked(); // "Quarter"
    void on_Command3_clicked(); // "Six-month"
    void on_Command2_clicked(); // "One-year"

private:
    void makeDatabase(const QString& name, QPushButton* button);

    std::unique_ptr<Ui::Form2> m_ui;
};

platform::ui::FormHolder<Form2>& form2();

} // namespace valdrix
