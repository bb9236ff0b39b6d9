#include "app/shell/module1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrix"));
    valdrix::Main();
    return app.exec();
}
