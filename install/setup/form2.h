#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace setup {

namespace Ui {
class Form2;
}

class Form1;
class Form3;

// The install-folder picker: drives and folders, a new folder through
// Form3, and "OK", which hands the chosen folder to the wizard.
class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(Form1* wizard);
    ~Form2() override;

    void Form_Load();
    // What activation does: the folder list reads its folders again.
    void Form_Activate();
    // Closes the new-folder dialog and the picker without a word.
    void unloadAll();

    Ui::Form2* ui() const { return m_ui.get(); }
    Form3* newFolderDialog() const;
    Form1* wizard() const;
    QString sfog;

public slots:
    void on_Command1_clicked(); // Create new folder
    void on_Command2_clicked(); // OK
    void on_Dir1_change();
    void on_Dir1_click();
    void on_Drive1_activated(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::unique_ptr<Ui::Form2> m_ui;
    QPointer<Form1> m_wizard;
    QPointer<Form3> m_form3;
    int m_drive = 0;
};

} // namespace setup
