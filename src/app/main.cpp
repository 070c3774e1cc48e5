#include "Dialogs.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::ProgramTitle);
    QMainWindow window;
    window.setWindowTitle(platform::ProgramTitle);
    window.resize(640, 420);
    window.show();
    return app.exec();
}
