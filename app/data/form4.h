#pragma once

#include "app/data/databasetransferwindow.h"
#include "platform/ui/formholder.h"

#include <memory>

namespace Ui {
class Form4;
}

namespace valdrix {

// The export window: copies the database picked for export (fileexp) onto
// the exchange drive.
class Form4 : public DatabaseTransferWindow {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);
    ~Form4() override;

    Ui::Form4& ui() const { return *m_ui; }

protected:
    QString sourcePath() const override;
    QString targetFolder() const override;
    QString labelText(const QString& fileName) const override;
    QString failureText() const override;

private:
    std::unique_ptr<Ui::Form4> m_ui;
};

platform::ui::FormHolder<Form4>& form4();

} // namespace valdrix
