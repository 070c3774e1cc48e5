#pragma once

#include <QString>

namespace calibration {

// The programming window's parameter listing path (`ParTxt`) as the
// calibration window uses it: it reads the path of the listing loaded and,
// after a save, shows the saved listing's path there on yellow. The
// programming window implements it over its own box.
class ParameterPathBox {
public:
    virtual ~ParameterPathBox();
    virtual QString path() const = 0;
    virtual void showSavedPath(const QString& path) = 0;
};

} // namespace calibration
