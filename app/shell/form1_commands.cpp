#include "app/shell/form1.h"

#include "ui_form1.h"

namespace valdrix {

void Form1::on_mnufilereprt_triggered() {}

void Form1::on_mnufilecalc_triggered() {}

void Form1::on_mnumdbnuovo_triggered() {}

void Form1::on_mnumdbelim_triggered() {}

void Form1::on_mnumdbimp_triggered() {}

void Form1::on_mnumdbexp_triggered() {}

void Form1::on_mnuvisualbarra_triggered() {}

void Form1::on_mnuvisualstato_triggered() {}

void Form1::on_mnusuppguida_triggered() {}

void Form1::on_mnusuppinfo_triggered() {}

void Form1::Timer2_Timer() {}

void Form1::Toolbar1_ButtonClick(const QString& key) {
    using Command = void (Form1::*)();
    static const std::pair<const char*, Command> commands[] = {
        {"report", &Form1::on_mnufilereprt_triggered},
        {"calc", &Form1::on_mnufilecalc_triggered},
        {"esci", &Form1::on_mnufileesci_triggered},
        {"nuovo mdb", &Form1::on_mnumdbnuovo_triggered},
        {"elimina mdb", &Form1::on_mnumdbelim_triggered},
        {"imp mdb", &Form1::on_mnumdbimp_triggered},
        {"exp mdb", &Form1::on_mnumdbexp_triggered},
        {"ins dati", &Form1::on_mnudatins_triggered},
        {"mod dati", &Form1::on_mnudatmod_triggered},
        {"eli dati", &Form1::on_mnudatelim_triggered},
        {"periodi", &Form1::on_mnuanalper_triggered},
        {"società", &Form1::on_mnuanalsoc_triggered},
        {"guida", &Form1::on_mnusuppguida_triggered},
        {"info", &Form1::on_mnusuppinfo_triggered},
    };
    for (const auto& [k, command] : commands) {
        if (key == QString::fromUtf8(k)) {
            (this->*command)();
            return;
        }
    }
}

void Form1::Form_MouseMove() {
    setHint(defaultHint());
}

void Form1::Frame3_MouseMove() {
    setHint(defaultHint());
}

void Form1::Frame5_MouseMove() {
    setHint(defaultHint());
}

void Form1::Toolbar1_MouseMove() {
    setHint(defaultHint());
}

void Form1::Command1_MouseMove() {
    setHint(m_ui->Command1->toolTip());
}

void Form1::Command2_MouseMove() {
    setHint(m_ui->Command2->toolTip());
}

void Form1::Command13_MouseMove() {
    setHint(m_ui->Command13->toolTip());
}

void Form1::Command14_MouseMove() {
    setHint(m_ui->Command14->toolTip());
}

void Form1::Command3_MouseMove() {
    setHint(m_ui->Command3->toolTip());
}

void Form1::Command11_MouseMove() {
    setHint(m_ui->Command11->toolTip());
}

void Form1::Command8_MouseMove() {
    setHint(m_ui->Command8->toolTip());
}

void Form1::Command6_MouseMove() {
    setHint(m_ui->Command6->toolTip());
}

void Form1::Command12_MouseMove() {
    setHint(m_ui->Command12->toolTip());
}

void Form1::Command10_MouseMove() {
    setHint(m_ui->Command10->toolTip());
}

void Form1::Command7_MouseMove() {
    setHint(m_ui->Command7->toolTip());
}

void Form1::Command9_MouseMove() {
    setHint(m_ui->Command9->toolTip());
}

void Form1::Command4_MouseMove() {
    setHint(m_ui->Command4->toolTip());
}

void Form1::Command5_MouseMove() {
    setHint(m_ui->Command5->toolTip());
}

void Form1::Text15_MouseMove() {
    setHint(m_ui->Text15->toolTip());
}

void Form1::Text17_MouseMove() {
    setHint(m_ui->Text17->toolTip());
}

void Form1::Text6_MouseMove() {
    setHint(m_ui->Text6->toolTip());
}

void Form1::Text7_MouseMove() {
    setHint(m_ui->Text7->toolTip());
}

} // namespace valdrix
