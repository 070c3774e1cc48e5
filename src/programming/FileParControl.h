#pragma once

#include "BootOperations.h"
#include "ControlRegistry.h"
#include "RuntimeError.h"

#include <QVariant>
#include <memory>

namespace programming {

// The window's instance of the Tessaro control FileParCtrl, created by its
// class identifier through the control registry and called late-bound. A
// failing call is a platform::RuntimeError for the caller. It is also the
// parameter image the EEPROM download writes.
class FileParControl : public ParameterImage {
public:
    // RuntimeError(CannotCreateObject) when the control cannot be created
    // (not registered, library missing or not the right one).
    FileParControl();

    // The control's face; the window places it.
    QWidget* face() const { return m_control->widget(); }

    // t_LoadResult: 0 loaded, -1 no such file, else the first refused line.
    int LoadFilePar(const QString& fileName);
    // LoadFilePar of a listing as the program takes it: the control refuses
    // the first of the empty lines (or lines of blanks only) that editors
    // leave after the last record, though it loaded every record; such a
    // listing gives 0 here. An empty line with a record after it stays
    // refused: it would move every later record's address.
    int loadListing(const QString& fileName);
    int NumParLoaded();
    // loadListing of a listing that must load whole, since its set is what
    // reaches the EEPROM: RuntimeError naming the file and the cause when it
    // is missing, holds no record or stops at a line the control refuses.
    void loadWhole(const QString& fileName);
    // A parameter's value as decimal text, empty when the listing lacks it.
    QString ParameterText(const QString& name);

    void setParameter(const QString& name, const QVariant& value) override;
    QVariant parameter(const QString& name) override;
    int parameterSize(const QString& name) override;
    void saveS19(const QString& path) override;

private:
    std::unique_ptr<platform::ControlDispatch> m_control;
    // The listing loaded last: the control tells no record's size.
    QString m_fileName;
};

// A load stopped by a line the control refuses, as an error that names the
// file and the line.
platform::RuntimeError refusedLine(const QString& fileName, int line);

} // namespace programming
