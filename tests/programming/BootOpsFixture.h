#pragma once

#include "BootOperations.h"
#include "Clock.h"
#include "FileParCtrl.h"
#include "ListingItems.h"
#include "ModuleValues.h"
#include "Waits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// What an operation showed: the bar's maximum and values (and when, on the
// program's clock: a download moves the bar right after each record), the
// labels, the yields.
struct RecordingDisplay : programming::OperationDisplay {
    int max = -1;
    QList<int> values;
    QList<double> valueTimes;
    QStringList labels;
    int yields = 0;

    void setBarMax(int m) override { max = m; }
    void setBarValue(int v) override {
        values.append(v);
        valueTimes.append(platform::clock().now());
    }
    void setLabel(const QString& text) override { labels.append(text); }
    void yield() override {
        ++yields;
        platform::yieldOnce();
    }
};

// The programming window's parameter control, here without its window: the
// real Tessaro control, so the EEPROM image is the one the program sends.
// Record sizes come from the listing the control loaded, mv().ParameterFile,
// read by the control's own loader.
struct ControlImage : programming::ParameterImage {
    tessaro::FileParCtrl control;

    void setParameter(const QString& name, const QVariant& value) override {
        control.setParameter(name, value);
    }
    QVariant parameter(const QString& name) override { return control.Parameter(name); }
    int parameterSize(const QString& name) override {
        tessaro::ParameterListing listing;
        listing.load(mv().ParameterFile);
        const tessaro::t_param* record = listing.find(name);
        return record ? record->Size : 0;
    }
    void saveS19(const QString& path) override { control.SaveS19(path); }
};

// A parameter listing at &HB600 (EEPROM address B600): size, name and value
// of each record, and the EEPROM bytes it stands for, most significant first.
struct ParameterRecord {
    int size;
    QString name;
    qint32 value;
};

inline const QList<ParameterRecord> PumpParameters = {
    {2, "VREF", 1234}, {2, "VE", 500}, {4, "crc_fp", 6699}, {1, "P1", 7}, {4, "GAIN", -2}};

inline QByteArray listingText(const QList<ParameterRecord>& records,
                              const QByteArray& addressLine = "&HB600") {
    QByteArray text = addressLine + "\r\n";
    for (const ParameterRecord& r : records)
        text += QByteArray::number(r.size) + "," + r.name.toLatin1() + "," +
                QByteArray::number(r.value) + "\r\n";
    return text;
}

inline QByteArray eepromBytes(const QList<ParameterRecord>& records) {
    QByteArray bytes;
    for (const ParameterRecord& r : records)
        for (int k = r.size - 1; k >= 0; --k)
            bytes += char(quint32(r.value) >> (8 * k));
    return bytes;
}

inline QList<ParameterRecord> withValue(QList<ParameterRecord> records, const QString& name,
                                        qint32 value) {
    for (ParameterRecord& r : records)
        if (r.name == name)
            r.value = value;
    return records;
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// srec_cat's listing of the first 48 KiB of the running test program, placed
// at 64 KiB so that it takes 24-bit records: more than 1500 records.
inline QByteArray srecCatListing() {
    const QString srecCat = QStandardPaths::findExecutable("srec_cat");
    if (srecCat.isEmpty())
        qFatal("srec_cat is not installed (Debian package srecord, scripts/install-deps)");
    QProcess p;
    p.start(srecCat, {QCoreApplication::applicationFilePath(), "-binary", "-crop", "0", "49152",
                      "-offset", "0x10000", "-o", "-", "-motorola"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        qFatal("srec_cat failed: %s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// The bytes a download sends for a listing: its items, one after the other.
inline QByteArray concatenated(const QByteArray& listing) {
    QByteArray bytes;
    for (const QByteArray& item : programming::ListingItems::split(listing))
        bytes += item;
    return bytes;
}
