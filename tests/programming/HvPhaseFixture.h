#pragma once

#include "BootOperations.h"
#include "BootloaderSim.h"
#include "HvConnection.h"
#include "HvModuleSim.h"
#include "ModuleValues.h"
#include "ProgramDisplays.h"
#include "SRecords.h"
#include "ScaledClock.h"
#include "SerialCommPort.h"
#include "Settings.h"
#include "SharedNames.h"
#include "TestEnvironment.h"

#include <QMap>

// The HV module phase's surroundings against the simulated line: a controller
// whose application runs, the HV module behind the splitter box, the port
// COM1 open at the controller's bootloader link as the run leaves it, the
// boot code configured, and a clock on which the phase's 20 s pass in 4
// (or in 20 / clockScale). The module's banner is read once, 1 s after the
// CR: at this pace that leaves 200 ms of real time for a busy machine to
// wake the simulator and let it answer.
struct HvPhaseRig {
    static constexpr char BootCode[] = "482915";
    static constexpr int Address = 7;
    static constexpr int ClockScale = 5;

    TestEnvironment env;
    ScaledClock clock;
    BootloaderSim cpu;
    HvModuleSim hv{cpu, BootCode};
    platform::SerialCommPort port;
    // The HV program listing: 96 bytes at 0x2000 in records of 32.
    static QByteArray hvListing() {
        return srec::listing(QByteArray("HV-FIRMWARE-").repeated(8), 0x2000);
    }
    QByteArray listing = hvListing();

    explicit HvPhaseRig(int clockScale = ClockScale) : clock(clockScale) {
        platform::setClock(&clock);
        platform::saveSetting("Ports", "COM1", cpu.sim().devicePath());
        platform::saveSetting("Codes", "HvBootCode", BootCode);
        cpu.setRunning(BootloaderSim::Running::Application);
        cpu.sim().setAddress(Address);
        mv().DeviceAddress = Address;
        mv().PortNumber = "1";
        mv().DeviceModel = models::SplitterBox;
        mv().ProgramHVFile = env.writeProgramFile("hv.s19", listing);
        port.setCommPort(1);
        port.setHandshaking(platform::Handshaking::XOnXOff);
        port.setSettings(lines::Fast);
        port.setPortOpen(true);
    }
    ~HvPhaseRig() { platform::setClock(nullptr); }

    // Whether the HV FLASH holds exactly what the listing says.
    bool flashIsListing() { return hv.loader().flash() == srec::memoryOf(listing); }

    // The records of the listing as the HV module hears them at `baud`:
    // "S0@b S1@b ... S9@b".
    QString recordsAt(int baud) const {
        QStringList words;
        for (const QByteArray& line : listing.split('\n'))
            if (line.startsWith('S'))
                words << QStringLiteral("S%1@%2").arg(QChar(line[1])).arg(baud);
        return words.join(' ');
    }
};
