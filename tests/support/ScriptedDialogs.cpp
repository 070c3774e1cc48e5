/*
 * Stands in for the dialog service while it lives, registering itself on construction and
 * unregistering on destruction. Prompts are answered from first-in-first-out queues filled by the
 * expect calls. A prompt the script did not foresee fails the test and gets a neutral answer:
 * Cancel, an empty name, or Rejected.
 */
#include "ScriptedDialogs.h"

#include <QTest>

using namespace platform;

namespace {
void failTest(const QString& what) {
    // qFail only records the failure. Each caller still returns a neutral answer, so the code
    // under test goes on.
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
}
} // namespace

ScriptedDialogs::ScriptedDialogs() {
    setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    setDialogs(nullptr);
}

void ScriptedDialogs::expectMsg(const QString& text, int answer) {
    m_msgs.append({text, answer});
}
void ScriptedDialogs::expectOpenFile(const QString& answer) {
    m_open.append(answer);
}
void ScriptedDialogs::expectSaveFile(const QString& answer) {
    m_save.append(answer);
}

QStringList ScriptedDialogs::shownTexts() const {
    QStringList texts;
    for (const Shown& s : m_shown)
        texts << s.text;
    return texts;
}

int ScriptedDialogs::msgBox(const QString& text, int style, const QString& title,
                            const QString& informative) {
    // Every box is recorded before any check, so shown() also lists unexpected ones.
    m_shown.append({text, style, title, informative});
    // Scripted message entries still come first when all messages are accepted.
    if (m_acceptAll && m_msgs.isEmpty())
        return MsgResult::Ok;
    if (m_msgs.isEmpty()) {
        failTest(QStringLiteral("unexpected message box: \"%1\"").arg(text));
        return MsgResult::Cancel;
    }
    const Expected e = m_msgs.takeFirst();
    // On a text mismatch the entry is still consumed and its answer returned, so later entries
    // stay matched to later boxes.
    if (e.text != text)
        failTest(QStringLiteral("message box \"%1\" where \"%2\" was expected").arg(text, e.text));
    return e.answer;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& title, const QString& start,
                                      const QString& filter) {
    // The request is recorded even when no answer was scripted.
    m_openAsked.append({start, filter});
    if (m_open.isEmpty()) {
        failTest(QStringLiteral("unexpected file open dialog \"%1\"").arg(title));
        return {};
    }
    return m_open.takeFirst();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& title, const QString& start,
                                      const QString& filter) {
    m_saveAsked.append({start, filter});
    if (m_save.isEmpty()) {
        failTest(QStringLiteral("unexpected file save dialog \"%1\"").arg(title));
        return {};
    }
    return m_save.takeFirst();
}

int ScriptedDialogs::execModal(QDialog& dialog) {
    if (!m_modal) {
        failTest(QStringLiteral("unexpected modal window \"%1\"").arg(dialog.objectName()));
        return QDialog::Rejected;
    }
    return m_modal(dialog);
}
