#pragma once

#include "app/window/formpicture.h"
#include "platform/ui/formholder.h"

#include <memory>

namespace Ui {
class Form7;
}

namespace valdrix {

// The enlarged shareholders picture of the analysis window.
// The analysis window closes it with itself.
class Form7 : public PictureForm {
    Q_OBJECT
public:
    explicit Form7();
    ~Form7() override;

    Ui::Form7& ui() const { return *m_ui; }

public slots:
    void on_Command1_clicked();

protected:
    QImage analysisPicture() const override;

private:
    std::unique_ptr<Ui::Form7> m_ui;
};

platform::ui::FormHolder<Form7>& form7();

} // namespace valdrix
