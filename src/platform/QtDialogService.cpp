/*
 * Connects the program's dialog requests to Qt. The style code's icon bits and button bits map to
 * QMessageBox icons and buttons, and the button pressed maps back to a result code. Filter strings
 * of alternating descriptions and patterns separated by "|" become Qt's ";;" filter lists. Message
 * boxes are parented to the active window and run modally.
 */
#include "QtDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextDocument>

namespace platform {

namespace {

QMessageBox::Icon iconOf(int style) {
    // Only the icon group under mask 0x70 is looked at. Any value outside the four known icons
    // shows no icon.
    switch (style & 0x70) {
    case MsgStyle::Critical:
        return QMessageBox::Critical;
    case MsgStyle::Question:
        return QMessageBox::Question;
    case MsgStyle::Exclamation:
        return QMessageBox::Warning;
    case MsgStyle::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttonsOf(int style) {
    // Only the low three bits choose the buttons. Any set other than YesNo and RetryCancel falls
    // back to a single OK.
    switch (style & 0x7) {
    case MsgStyle::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgStyle::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int resultOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    default:
        return MsgResult::Ok;
    }
}

} // namespace

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // The parts are taken in description/pattern pairs, and a trailing odd part is dropped. For
    // example, "Listings|*.lst|All (*.*)|*.*" becomes "Listings (*.lst);;All (*.*)".
    for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
        const QString description = parts[k].trimmed();
        const QString patterns = parts[k + 1].trimmed();
        entries << (description.endsWith(QStringLiteral("(%1)").arg(patterns))
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return entries.join(QStringLiteral(";;"));
}

int QtDialogService::msgBox(const QString& text, int style, const QString& title,
                            const QString& informative) {
    QMessageBox box(iconOf(style), title.isEmpty() ? ProgramTitle : title, text, buttonsOf(style),
                    QApplication::activeWindow());
    // Shown as plain text: a cause may quote what came from a device or a file.
    box.setTextFormat(Qt::PlainText);
    if (!informative.isEmpty())
        box.setInformativeText(Qt::convertFromPlainText(informative));
    return resultOf(box.exec());
}

QString QtDialogService::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, qtFileFilter(filter));
}

QString QtDialogService::saveFileName(QWidget* parent, const QString& title, const QString& folder,
                                      const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, folder, qtFileFilter(filter));
}

int QtDialogService::execModal(QDialog& dialog) { return dialog.exec(); }

} // namespace platform
