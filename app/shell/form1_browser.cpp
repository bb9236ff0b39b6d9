#include "app/shell/form1.h"

#include "ui_form1.h"

namespace valdrix {

void Form1::on_Command1_clicked() {}

void Form1::on_mnufileapri_triggered() {}

void Form1::on_Command2_clicked() {}

void Form1::on_mnufileagg_triggered() {}

void Form1::on_mnuanalper_triggered() {}

void Form1::on_mnuanalsoc_triggered() {}

void Form1::BuildDatabaseTree() {}

void Form1::TreeView1_NodeClick(QTreeWidgetItem*) {}

void Form1::TreeView1_NodeCheck(QTreeWidgetItem*) {}

void Form1::TreeView1_MouseMove() {}

void Form1::Timer1_Timer() {}

} // namespace valdrix
