#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// config.cfg: per customer, the device models the program serves, each with
// the window list file to back up and the entry section of its header tags.
//
//   [CUSTOMER]            the line after it starts with N (1..9): how many
//   3                     bracketed names, from the second "[" of the file on,
//   [HEADER]              are examined to find the customer's section
//   2                     a section holds at most H + 1 (H 0..9) entries
//   [KALDEN]              customer section: KALDEN is "1349", MERIDALLO
//   MX40,mx40.txt,TagsMX  "6472", ZOQ the empty code, any other name itself
//   [TagsMX]              entry section: 1 to 51 lines of header tags
//   ...
//
// Every line the reader uses ends with CR LF, LF or a lone CR; sections end
// where a line starts with "[". Everything is located by searching the whole
// text, as the format has always been read, so files that worked keep working.
namespace shell {

// A config.cfg outside the format's limits; what() says what is wrong.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& problem)
        : std::runtime_error(problem.toStdString()), m_problem(problem) {}
    QString problem() const { return m_problem; }

private:
    QString m_problem;
};

// One device entry of the customer's section.
struct DeviceEntry {
    QString label;        // the model, the option's caption, unchanged
    QString entrySection; // name of the section with the model's header tags
};

// What the applications dialog offers the customer.
struct CustomerSection {
    QString headerCount;        // H, the one digit as text
    QList<DeviceEntry> entries; // 1 to H + 1, in file order
};

// What the device entry lookup finds for one model.
struct DeviceLookup {
    QString deviceModel;
    QString windowListFile;   // blanks around it removed
    QStringList sectionLines; // 1 to 51 header tags
};

// The customer code a section name stands for: the customer words map to
// their codes (exact case), any other name stands for itself.
QString customerCodeOfName(const QString& name);

// The customer's device entries. Every entry is also looked up, so a file
// that would fail later is refused now and nothing of it is offered.
// Throws ConfigError.
CustomerSection readCustomerSection(const QString& text, const QString& customer);

// The window list file and header tags of a model: the file name from the
// first place in the whole text where the label is followed by a comma, the
// tags from the entry section of that name. Throws ConfigError.
DeviceLookup lookupDevice(const QString& text, const DeviceEntry& entry);

// Takes a lookup into the module-wide values: DeviceModel, WindowListFile,
// SectionLinesNew, and SectionLines elements 0 to m - 1 (the later elements
// keep what a longer entry section left there).
void storeDeviceLookup(const DeviceLookup& lookup);

} // namespace shell
