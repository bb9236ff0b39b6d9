#pragma once

#include "app/window/formpicture.h"
#include "platform/ui/formholder.h"

#include <memory>

namespace Ui {
class Form8;
}

namespace valdrix {

// The enlarged share graph of the analysis window.
// The analysis window closes it with itself.
class Form8 : public PictureForm {
    Q_OBJECT
public:
    explicit Form8();
    ~Form8() override;

    Ui::Form8& ui() const { return *m_ui; }

public slots:
    void on_Command1_clicked();

protected:
    QImage analysisPicture() const override;

private:
    std::unique_ptr<Ui::Form8> m_ui;
};

platform::ui::FormHolder<Form8>& form8();

} // namespace valdrix
