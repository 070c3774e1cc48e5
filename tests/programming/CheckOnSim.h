#pragma once

#include "BootTypeForm.h"
#include "BootloaderSim.h"
#include "PortFree.h"
#include "RuntimeError.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <memory>

// One bootloader check run by its window, as the device job runs it, through
// the real serial layer against a simulated controller on port COM1 whose
// application answers windows and whose bootloader answers the dialogue.
struct CheckOnSim {
    TestEnvironment env;
    BootloaderSim boot;
    std::unique_ptr<programming::BootTypeForm> form;

    CheckOnSim() {
        platform::saveSetting("Ports", "COM1", boot.sim().devicePath());
        boot.setRunning(BootloaderSim::Running::Both);
        boot.sim().setWindow(503, "0");
    }

    // Load, then Unload; the window stays for its captions to be read.
    void run() {
        form = std::make_unique<programming::BootTypeForm>();
        form->load();
        form->unload();
    }

    QLabel& label(const char* name) const { return *form->findChild<QLabel*>(name); }

    // Bytes that reached the line at a speed other than the controller's.
    QByteArray unheard() { return unheardBy(boot.sim()); }

    static QByteArray unheardBy(const ControllerSim& sim) {
        QByteArray bytes;
        for (const ControllerSim::Received& r : sim.transcript())
            if (!r.atSpeed)
                bytes.append(static_cast<char>(r.byte));
        return bytes;
    }
};
