// uninstallvdx3: removes Valdrix 3.0 or repairs it from its restore set.
#include "install/common/programend.h"
#include "install/uninstall/form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    install::setEndProgramHandler([] { QCoreApplication::exit(0); });
    uninstall::Form1 form;
    if (!form.Form_Load())
        return 0;
    form.show();
    return app.exec();
}
