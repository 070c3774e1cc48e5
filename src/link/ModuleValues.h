#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The values every window of the program shares for the whole run. They start
// empty or zero, carry each hand-over between windows, and are never saved.

struct RevisionRecord {
    QString RevPartNumber;
    QString RevSerialNumber;
    QString RevModifLevel;
    QString RevCrcProgram;
    QString RevCrcBootloader;
    QString RevCrcParListing;
    QString RevCrcParStructure;
    QString RevProgramListing;
    QString RevParamListing;
    QString RevPumpModel;
    QString RevPumpSpecial;
    QString RevPumpSerialNumber;
    QString RevMechModLevel;
    QString RevOperator;
    QString RevLineBench;
    QString RevTestStarting;
    QString RevProcessNum;
    QString RevBoundary;
};

struct ModuleValues {
    // Calibration arrays hold indices 0 to CalibSize - 1.
    static constexpr int CalibSize = 1001;
    // Entry sections of config.cfg hold at most this many lines.
    static constexpr int SectionSize = 51;

    QString CurrentCustomer;
    QString CustomerCode;
    QString DeviceModel;
    QString WindowListFile;
    QString PasswordMode;
    QString PortNumber;

    std::uint8_t BackupState = 0;
    std::uint8_t CalibAborted = 0;
    std::uint8_t ParamNotFound = 0;
    std::int16_t OperationError = 0;

    QString BootType;
    QString BootSettings;
    bool EepromByBoot = false;

    std::int16_t DeviceAddress = 0;
    bool HalvornMode = false;

    RevisionRecord RevisionData;

    std::array<QString, CalibSize> CalibNames;
    std::array<QString, CalibSize> CalibValues;
    std::int16_t CalibLast = 0;

    // The header count H of config.cfg and the entry section names of the
    // device options the applications dialog offers (indices 0 to H).
    QString HeaderCount;
    QStringList EntrySections;

    std::array<QString, SectionSize> SectionLines;
    bool SectionLinesNew = false;
    QStringList SectionKeys;

    QString ProgramFile;
    QString ParameterFile;
    QString ProgramHVFile;

    std::int32_t SentLines = 0;

    // Settings keys of the product codes found not configured this run: the
    // operator is warned of each once.
    QStringList UnsetCodesWarned;
};

// The program's one instance.
ModuleValues& mv();

// Puts every value back to its start state (tests begin from here).
void resetModuleValues();

// Forgets what a calibration backup read from a controller (its
// identification, the calibration values and names); CalibLast becomes -1.
// A device job starts with this, so that nothing of an earlier controller
// reaches the next one.
void forgetCalibrationBackup();
