#include "Artwork.h"
#include "Dialogs.h"
#include "JobWindows.h"
#include "MonitorForm.h"
#include "PresentationForm.h"
#include "QtDialogService.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::QtDialogService dialogService;
    platform::setDialogs(&dialogService);
    QApplication::setApplicationName(platform::ProgramTitle);
    QApplication::setWindowIcon(QIcon(widgets::Picture::Emblem));
    // Outlives every window of the run, and goes before the application does.
    programming::JobWindows jobWindows;

    auto* splash = new shell::PresentationForm(jobWindows);
    splash->load();
    splash->show();
    const int code = QApplication::exec();
    // The log window belongs to no other window; it goes before the application.
    programming::unloadMonitorForm();
    return code;
}
