#pragma once

#include "app/data/databasetransferwindow.h"
#include "platform/ui/formholder.h"

#include <memory>

namespace Ui {
class Form5;
}

namespace valdrix {

// The import window: copies the database picked for import (fileimp) from
// the exchange drive into the program folder.
class Form5 : public DatabaseTransferWindow {
    Q_OBJECT
public:
    explicit Form5(QWidget* parent = nullptr);
    ~Form5() override;

    Ui::Form5& ui() const { return *m_ui; }

protected:
    QString sourcePath() const override;
    QString targetFolder() const override;
    QString labelText(const QString& fileName) const override;
    QString failureText() const override;

private:
    std::unique_ptr<Ui::Form5> m_ui;
};

platform::ui::FormHolder<Form5>& form5();

} // namespace valdrix
