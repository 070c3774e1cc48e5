#pragma once

#include "MonitorDownload.h"
#include "MonitorForm.h"

#include <QList>
#include <QListWidget>
#include <QStringList>

// The programming window's side of a download as a test sees it: log lines go
// to the real log window, as the window sends them; the rest is recorded.
struct MonitorRecorder : programming::MonitorDisplay {
    QStringList operations;
    int barMaximum = -1;
    QList<int> barValues;
    QString result;
    QRgb resultColor = 0;
    bool restart = false;
    int beeps = 0;

    void setOperation(const QString& text) override { operations << text; }
    void setBarMaximum(int maximum) override { barMaximum = maximum; }
    void setBarValue(int value) override { barValues << value; }
    void showResult(const QString& caption, QRgb color) override {
        result = caption;
        resultColor = color;
    }
    void addListPar(const QString& line) override { programming::monitorForm().addListPar(line); }
    void addListParError(const QString& line) override {
        programming::monitorForm().addListParError(line);
    }
    void showRestart() override { restart = true; }
    void beep() override { ++beeps; }

    static QStringList lines(const QListWidget& list) {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }
    // The log window's lists (empty when it does not exist).
    static QStringList listPar() {
        return programming::monitorFormLoaded() ? lines(*programming::monitorForm().ListPar) : QStringList();
    }
    static QStringList listParError() {
        return programming::monitorFormLoaded() ? lines(*programming::monitorForm().ListParError)
                                                : QStringList();
    }
};
