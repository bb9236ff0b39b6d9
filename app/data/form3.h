#pragma once

#include "app/data/databasefilewindow.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/formholder.h"

#include <memory>

namespace Ui {
class Form3;
}

namespace valdrix {

// The delete-database window: the user picks a database file with
// "Browse" and removes it with "Delete"; when it was the open database,
// the main window forgets it.
class Form3 : public DatabaseFileWindow {
    Q_OBJECT
public:
    explicit Form3(QWidget* parent = nullptr);
    ~Form3() override;

    Ui::Form3& ui() const { return *m_ui; }

    // The picked file that "Delete" removes; kept while the window is only
    // hidden.
    QString filedel;
    platform::ui::FileRequest CommonDialog1;

    // Disables the main window and empties Text1.
    void Form_Activate() override;
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Text1_MouseMove();
    void Command1_MouseMove();
    void Command2_MouseMove();

public slots:
    void on_Command1_clicked(); // "Browse"
    void on_Command2_clicked(); // "Delete"

private:
    std::unique_ptr<Ui::Form3> m_ui;
};

platform::ui::FormHolder<Form3>& form3();

} // namespace valdrix
