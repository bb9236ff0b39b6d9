#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace setup {

namespace Ui {
class Form3;
}

class Form2;

// The new-folder dialog of the install-folder picker.
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(Form2* picker);
    ~Form3() override;

    void Form_Load();
    Ui::Form3* ui() const { return m_ui.get(); }

    // A name that makes exactly one folder inside the folder shown.
    static bool IsFolderName(const QString& name);

public slots:
    void on_Command1_clicked(); // OK

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::Form3> m_ui;
    QPointer<Form2> m_picker;
};

} // namespace setup
