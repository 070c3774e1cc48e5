#pragma once

#include "ParamTypes.h"

#include <QList>
#include <QStringView>
#include <optional>

class QIODevice;

namespace tessaro {

// A parameter listing as the control holds it: the start address from the
// address line and the records in file order. Before the first load there is
// no set at all, and asking for it is an out-of-range error.
class ParameterListing {
public:
    // Fields between commas, each without surrounding blanks (a TAB stays);
    // views into `line`.
    static QList<QStringView> SplitLine(QStringView line);

    // Empties the set, then reads the file. FileNotFound for an empty name or
    // a missing file (the start address stays); a refused line gives its
    // number. Conversion, overflow and file errors throw RuntimeError, with
    // the records read so far kept.
    t_LoadResult load(const QString& fileName);
    // The same from an open device; `source` names it in error messages.
    t_LoadResult load(QIODevice& device, const QString& source);

    bool isLoaded() const { return m_params.has_value(); }
    // RuntimeError(OutOfRange) before the first load.
    const QList<t_param>& params() const;
    // The first record named exactly so, or nullptr; RuntimeError(OutOfRange)
    // before the first load.
    t_param* find(QStringView name);

    std::int32_t startAddress() const { return m_startAddress; }

    // Record lines a listing may hold (the line counter is 16-bit).
    static constexpr int MaxRecords = 32766;

private:
    t_LoadResult read(QIODevice& device, const QString& source);
    void readAddressLine(QStringView line, const QString& source);

    std::optional<QList<t_param>> m_params;
    std::int32_t m_startAddress = 0;
};

} // namespace tessaro
