#pragma once

#include "ParameterListing.h"

#include <QVariant>
#include <QWidget>

class QLabel;

namespace tessaro {

// The parameter file control: loads a parameter listing, reads and changes
// values by name, and writes the EEPROM image as an S-record file. Its face
// is only a label; hosts reach it late-bound through the library.
class FileParCtrl : public QWidget {
    Q_OBJECT
public:
    explicit FileParCtrl(QWidget* parent = nullptr);

    // The start address of the last address line read; 0 until then.
    std::int32_t StartAddress() const { return m_listing.startAddress(); }
    // RuntimeError(OutOfRange) before the first LoadFilePar.
    std::int16_t NumParLoaded() const;
    t_LoadResult LoadFilePar(const QString& FileName);
    // The first record's Value, or an invalid QVariant when no record has the name.
    QVariant Parameter(const QString& ParName);
    // A missing name is shown in a message box and is no error; a value that
    // is no number is RuntimeError and changes nothing.
    void setParameter(const QString& ParName, const QVariant& value);
    void SaveS19(const QString& FileName) const;

private:
    QLabel* Label1;
    ParameterListing m_listing;
};

} // namespace tessaro
