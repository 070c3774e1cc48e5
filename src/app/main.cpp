#include "Artwork.h"
#include "BootTypeForm.h"
#include "Customers.h"
#include "DeviceJob.h"
#include "Dialogs.h"
#include "PresentationForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::ProgramTitle);
    QApplication::setWindowIcon(QIcon(shell::Picture::Emblem));
    shell::deviceJobWindows().showCustomers = shell::showCustomers;
    shell::deviceJobWindows().checkBootloader = programming::checkBootloader;

    auto* splash = new shell::PresentationForm;
    splash->load();
    splash->show();
    return QApplication::exec();
}
