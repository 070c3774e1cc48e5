#pragma once

#include "Dialogs.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

// Test double for every prompt: answers from a script in order, records what
// was shown, and fails the running test on any prompt the script did not expect.
class ScriptedDialogs : public platform::DialogService {
public:
    struct Shown {
        QString text;
        int style;
        QString title;
        QString informative; // the text beneath, "" for none
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next message box must show exactly this text; it is answered with `answer`.
    void expectMsg(const QString& text, int answer = platform::MsgResult::Ok);
    // Every message box is answered Ok and only recorded (for tests about other things).
    void acceptAllMessages(bool accept = true) { m_acceptAll = accept; }
    void expectOpenFile(const QString& answer);
    void expectSaveFile(const QString& answer);
    // Runs instead of a modal window; returns the window's result.
    void onModal(std::function<int(QDialog&)> handler) { m_modal = std::move(handler); }

    const QList<Shown>& shown() const { return m_shown; }
    // The open dialogs asked for, in order.
    struct FileAsked {
        QString start; // the folder or file the dialog starts at
        QString filter;
    };
    const QList<FileAsked>& openAsked() const { return m_openAsked; }
    // The save dialogs asked for, in order.
    const QList<FileAsked>& saveAsked() const { return m_saveAsked; }
    QStringList shownTexts() const;
    // True when every scripted prompt was used.
    bool scriptDone() const { return m_msgs.isEmpty() && m_open.isEmpty() && m_save.isEmpty(); }

    int msgBox(const QString& text, int style, const QString& title,
               const QString& informative) override;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override;
    int execModal(QDialog& dialog) override;

private:
    struct Expected {
        QString text;
        int answer;
    };
    QList<Expected> m_msgs;
    QStringList m_open;
    QStringList m_save;
    QList<Shown> m_shown;
    QList<FileAsked> m_openAsked;
    QList<FileAsked> m_saveAsked;
    std::function<int(QDialog&)> m_modal;
    bool m_acceptAll = false;
};
