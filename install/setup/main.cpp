// setup: installs Valdrix 3.0 from the payload folder "vdx3".
#include "install/common/programend.h"
#include "install/setup/form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    install::setEndProgramHandler([] { QCoreApplication::exit(0); });
    setup::Form1 form;
    if (!form.Form_Load())
        return 0;
    form.show();
    return app.exec();
}
