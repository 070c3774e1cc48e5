#include "ListingBox.h"

#include "RuntimeError.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace platform {

namespace {

const QRgb DefaultColor = qRgb(0, 0, 0);

QString singleByteText(QString text) {
    for (QChar& c : text)
        c = QChar(char16_t(singleByteCode(c)));
    return text;
}

bool isCrLf(const QString& text, int lfIndex) {
    return lfIndex > 0 && text[lfIndex] == u'\n' && text[lfIndex - 1] == u'\r';
}

} // namespace

ListingBox::ListingBox(QWidget* parent)
    : QWidget(parent), m_view(new QTextEdit(this)), m_selColor(DefaultColor) {
    m_view->setReadOnly(true);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setAcceptRichText(false);
    m_view->document()->setUndoRedoEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
}

void ListingBox::setText(const QString& text) {
    m_text = singleByteText(text);
    m_colors = QList<QRgb>(m_text.size(), DefaultColor);
    m_selStart = 0;
    m_selLength = 0;
    m_selColor = DefaultColor;
    m_view->document()->clear();
    renderRange(0, 0, 0, m_text.size());
    showSelection();
}

void ListingBox::loadFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw RuntimeError(ErrorKind::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    setText(QString::fromLatin1(bytes));
}

void ListingBox::saveFile(const QString& path) const {
    const QByteArray bytes = m_text.toLatin1();
    QSaveFile file(path);
    // A writable file in a folder without write access is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw RuntimeError(ErrorKind::PathFileAccess,
                           QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

bool ListingBox::setSelStart(int start) {
    m_selStart = std::clamp(start, 0, int(m_text.size()));
    m_selLength = 0;
    m_selColor = caretColor();
    showSelection();
    return m_selStart == start;
}

bool ListingBox::setSelLength(int length) {
    m_selLength = std::clamp(length, 0, int(m_text.size()) - m_selStart);
    m_selColor = caretColor();
    showSelection();
    return m_selLength == length;
}

void ListingBox::setSelColor(const QColor& color) {
    m_selColor = color.rgb();
    replaceRange(m_selStart, m_selStart + m_selLength, selText(), m_selColor);
    showSelection();
}

void ListingBox::setSelText(const QString& text) {
    const QString single = singleByteText(text);
    replaceRange(m_selStart, m_selStart + m_selLength, single, m_selColor);
    m_selStart += single.size();
    m_selLength = 0;
    showSelection();
}

void ListingBox::scrollLines(int lines) {
    QTextDocument* document = m_view->document();
    const int target = std::clamp(firstVisibleLine() + lines, 0, document->blockCount() - 1);
    const QRectF place =
        document->documentLayout()->blockBoundingRect(document->findBlockByNumber(target));
    m_view->verticalScrollBar()->setValue(target == 0 ? 0 : qCeil(place.top()));
}

// The first line not wholly above the view's top edge.
int ListingBox::firstVisibleLine() const {
    const QTextDocument* document = m_view->document();
    const int top = m_view->verticalScrollBar()->value();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (document->documentLayout()->blockBoundingRect(block).bottom() > top)
            return block.blockNumber();
    }
    return document->blockCount() - 1;
}

int ListingBox::lineAt(int position) const {
    const int docPos = docPosition(std::clamp(position, 0, int(m_text.size())));
    return m_view->document()->findBlock(docPos).blockNumber();
}

// Replaces the characters [from, to) of the model and redraws only what changed.
// In the view a CR is always a line break and an LF is one only when no CR
// stands before it; so the redrawn stretch takes in an LF right after the
// replaced text, which the replacement may join to a CR or part from one.
void ListingBox::replaceRange(int from, int to, const QString& text, QRgb color) {
    const int last = (to < m_text.size() && m_text[to] == u'\n') ? to + 1 : to;
    const int docFrom = docPosition(from);
    const int docTo = docPosition(last);
    m_text.replace(from, to - from, text);
    m_colors.remove(from, to - from);
    m_colors.insert(from, text.size(), color);
    renderRange(docFrom, docTo, from, last + int(text.size()) - (to - from));
}

// Puts the model's characters [from, to) in place of the view's [docFrom, docTo).
void ListingBox::renderRange(int docFrom, int docTo, int from, int to) {
    QTextCursor cursor(m_view->document());
    cursor.setPosition(docFrom);
    cursor.setPosition(docTo, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    QString run;
    QRgb runColor = DefaultColor;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        QTextCharFormat format;
        format.setForeground(QColor::fromRgb(runColor));
        cursor.insertText(run, format);
        run.clear();
    };
    for (int i = from; i < to; ++i) {
        if (isCrLf(m_text, i))
            continue; // the CR before it already broke the line
        if (m_colors[i] != runColor) {
            flush();
            runColor = m_colors[i];
        }
        const QChar c = m_text[i];
        run += (c == u'\r' || c == u'\n') ? QChar(u'\n') : c;
    }
    flush();
}

// The view position of a model position: a CR LF pair is one character there.
int ListingBox::docPosition(int position) const {
    return position - int(QStringView(m_text).first(position).count(u"\r\n"));
}

// The colour new text takes: that of the first selected character, or of the
// character before the caret.
QRgb ListingBox::caretColor() const {
    if (m_selLength > 0)
        return m_colors[m_selStart];
    return m_selStart > 0 ? m_colors[m_selStart - 1] : DefaultColor;
}

void ListingBox::showSelection() {
    QTextCursor cursor = m_view->textCursor();
    cursor.setPosition(docPosition(m_selStart));
    cursor.setPosition(docPosition(m_selStart + m_selLength), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}

} // namespace platform
