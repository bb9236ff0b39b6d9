#include "app/shell/form1.h"

#include "ui_form1.h"

namespace valdrix {

void Form1::on_mnudatins_triggered() {}

void Form1::on_mnudatmod_triggered() {}

void Form1::on_mnudatelim_triggered() {}

void Form1::on_Command3_clicked() {}

void Form1::on_Command11_clicked() {}

void Form1::on_Command8_clicked() {}

void Form1::on_Command4_clicked() {}

void Form1::on_Command5_clicked() {}

void Form1::on_Command6_clicked() {}

void Form1::on_Command12_clicked() {}

void Form1::on_Command10_clicked() {}

void Form1::on_Command7_clicked() {}

void Form1::on_Command9_clicked() {}

void Form1::Text1_KeyPress(int&) {}

void Form1::Text2_KeyPress(int&) {}

void Form1::Text3_KeyPress(int&) {}

void Form1::Text4_KeyPress(int&) {}

void Form1::Text5_KeyPress(int&) {}

void Form1::Text6_KeyPress(int&) {}

void Form1::Text7_KeyPress(int&) {}

void Form1::Text8_KeyPress(int&) {}

void Form1::Text9_KeyPress(int&) {}

void Form1::Text10_KeyPress(int&) {}

void Form1::Text11_KeyPress(int&) {}

void Form1::Text12_KeyPress(int&) {}

void Form1::Text13_KeyPress(int&) {}

void Form1::Text14_KeyPress(int&) {}

void Form1::Text15_KeyPress(int&) {}

void Form1::Text16_KeyPress(int&) {}

void Form1::Text17_KeyPress(int&) {}

void Form1::Combo1_KeyPress(int&) {}

void Form1::ShowNodeInPanel(QTreeWidgetItem*) {}

void Form1::ShowDatabaseInfo() {}

void Form1::ShowBalanceSheet(QTreeWidgetItem*) {}

int Form1::typedMaxLength(const QWidget* field) const {
    return m_typedMaxLength.value(field, 0);
}

void Form1::installFieldGuards() {}

void Form1::setTypedMaxLength(QWidget*, int) {}

void Form1::limitTyping(QWidget*) {}

} // namespace valdrix
