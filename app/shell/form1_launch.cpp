#include "app/shell/form1.h"

#include "ui_form1.h"

namespace valdrix {

void Form1::on_Command13_clicked() {}

void Form1::on_Command14_clicked() {}

void Form1::on_mnufilerecenti1_triggered() {}

void Form1::on_mnufilerecenti2_triggered() {}

void Form1::on_mnufilerecenti3_triggered() {}

void Form1::on_mnufilerecenti4_triggered() {}

void Form1::OpenAnalysisWindow(int) {}

} // namespace valdrix
