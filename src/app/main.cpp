#include "Artwork.h"
#include "Dialogs.h"
#include "JobWindows.h"
#include "PresentationForm.h"
#include "QtDialogService.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::QtDialogService dialogService;
    platform::setDialogs(&dialogService);
    QApplication::setApplicationName(platform::ProgramTitle);
    QApplication::setWindowIcon(QIcon(shell::Picture::Emblem));
    programming::plugDeviceJobWindows();

    auto* splash = new shell::PresentationForm;
    splash->load();
    splash->show();
    return QApplication::exec();
}
