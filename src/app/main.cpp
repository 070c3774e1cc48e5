#include "Artwork.h"
#include "Dialogs.h"
#include "JobWindows.h"
#include "PresentationForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::ProgramTitle);
    QApplication::setWindowIcon(QIcon(shell::Picture::Emblem));
    programming::plugDeviceJobWindows();

    auto* splash = new shell::PresentationForm;
    splash->load();
    splash->show();
    return QApplication::exec();
}
