#pragma once
#include "PlatformExport.h"

#include <QString>

class QDialog;
class QWidget;

namespace platform {

// Message box styles, by the classic style numbers; add an icon to a button set.
namespace MsgStyle {
inline constexpr int OkOnly = 0;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
} // namespace MsgStyle

// Which button closed a message box.
namespace MsgResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Retry = 4;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MsgResult

// Every message box, file dialog and modal window goes through this one
// service, so tests can replace it with a scripted double and never block.
// The real one (QtDialogService, in the widgets layer) is installed by the
// program at start; protocol code shows its boxes here without widgets.
class PLATFORM_EXPORT DialogService {
public:
    virtual ~DialogService();
    // title "" means the program's title. informative: shown beneath the text
    // (the cause behind a fixed text), "" for none.
    virtual int msgBox(const QString& text, int style, const QString& title,
                       const QString& informative) = 0;
    // Empty result: the operator cancelled. `filter` in the common dialog's
    // form: "Description|pattern|Description|pattern". `folder` may also name
    // the file the dialog starts at.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // Shows a window modally and returns when it has closed.
    virtual int execModal(QDialog& dialog) = 0;
};

inline const QString ProgramTitle = QStringLiteral("Korvath");

PLATFORM_EXPORT DialogService& dialogs();
// Installs a service (nullptr: none). The caller keeps ownership. Showing a
// box with none installed is a fault of the program's set-up and stops it.
PLATFORM_EXPORT void setDialogs(DialogService* service);

// Shorthand for dialogs().msgBox.
PLATFORM_EXPORT int MsgBox(const QString& text, int style = MsgStyle::OkOnly,
                           const QString& title = QString(),
                           const QString& informative = QString());

} // namespace platform
