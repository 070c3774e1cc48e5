// Pictures of the programming window for a look at its layout: both widths,
// with listings chosen and the splitter-box drawing half lit.
//   shot_programform <folder>   writes progwin-both.png and progwin-cpu.png
#include "ModuleValues.h"
#include "ProgramFormNEW.h"
#include "RegisteredTessaro.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

// Takes one screenshot per model, each inside its own TestEnvironment: it registers the Tessaro
// library, writes a two-record parameter listing, saves the listing paths, sets the CEEP, CFEP and
// CFEPHV settings to 1 and fills the module values, then loads the window and calls
// on_Timer2_timeout three times before showing it. The grab happens only once the window is
// exposed. A wrong argument count ends with 2, and a failed exposure or save ends with 1. Each
// written path is printed.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: shot_programform <folder>");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const auto& [name, model] : {std::pair{"both", models::SplitterBox},
                                      std::pair{"cpu", QStringLiteral("Pump 700")}}) {
        TestEnvironment env;
        registerTessaro();
        const QString listing =
            env.writeProgramFile("parameters.txt", "&H400\r\n2,VREF,1234\r\n1,VE,255\r\n");
        platform::saveSetting("Settings", "Parameter", listing);
        platform::saveSetting("Settings", "Program", "/srv/listings/pump-controller-v2.17.s19");
        platform::saveSetting("Settings", "ProgramHV", "/srv/listings/hv-module-v1.4.s19");
        for (const char* key : {"CEEP", "CFEP", "CFEPHV"})
            platform::saveSetting("Settings", key, "1");
        mv().DeviceModel = model;
        mv().EepromByBoot = true;
        mv().BootSettings = lines::Fast;
        mv().DeviceAddress = 5;

        programming::ProgramFormNEW form;
        form.load();
        for (int tick = 0; tick < 3; ++tick)
            QMetaObject::invokeMethod(&form, "on_Timer2_timeout");
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        const QString path = folder.filePath(QStringLiteral("progwin-%1.png").arg(name));
        if (!form.grab().save(path))
            return 1;
        qInfo("%s", qPrintable(path));
    }
    return 0;
}
