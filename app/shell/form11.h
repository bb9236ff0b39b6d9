#pragma once

#include "platform/ui/formholder.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Form11;
}

namespace valdrix {

// The About window: version, credits and the maker's web and e-mail
// addresses as links. While it is up the main window is disabled; "OK" is
// the way back.
class Form11 : public QWidget {
    Q_OBJECT
public:
    explicit Form11(QWidget* parent = nullptr);
    ~Form11() override;

    Ui::Form11& ui() const { return *m_ui; }

    // The addresses the two link cells lead to.
    static QString webLink();
    static QString mailLink();

    // The loading: disables the main window and sets the two links.
    void Form_Load();
    // A click on a link cell: opens it with the default program.
    void followLink(const QString& link);

public slots:
    void on_Command1_clicked(); // "OK"

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return, Enter, Space and Escape answer OK.
    void keyPressEvent(QKeyEvent* event) override;
    // A borderless window draws its own edge.
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::Form11> m_ui;
};

platform::ui::FormHolder<Form11>& form11();

} // namespace valdrix
