#pragma once
#include "ListingEditor.h"
#include "Text.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QTextEdit;

namespace platform {

// A box holding a parameter listing or a configuration text.
//
// Its model is the exact text of the file, every line end (CR LF, lone CR or
// LF) included, so 0-based positions, selections and replacements count every
// character as the file does (CR LF is two characters), and saving writes the
// loaded bytes back unchanged. Every character keeps a colour; replaced text
// takes the selection colour, so changed places can be shown in red.
//
// The view shows the same text, each line end as a line break, in the
// characters' colours. The operator may scroll and select there to read or
// copy; only the program changes the text, so what is saved is what the
// program wrote.
class PLATFORM_EXPORT ListingBox : public QWidget, public ListingEditor {
    Q_OBJECT
public:
    explicit ListingBox(QWidget* parent = nullptr);

    QString text() const override { return m_text; }
    // Replaces the whole text, in the default colour; the caret goes to the start.
    void setText(const QString& text);

    // Load and save the file's bytes unchanged. Failures are RuntimeError
    // (FileNotFound, PathFileAccess) naming the file and the cause. Saving
    // replaces the file only once it is written whole.
    void loadFile(const QString& path);
    void saveFile(const QString& path) const;

    // The selection as a rich text box has it. Setting the start puts the
    // caret there (length 0); the length then extends from the start. A start
    // outside the text or a length reaching past its end is clamped to the
    // text, and the setter returns false: the box refused the request as asked.
    int selStart() const { return m_selStart; }
    int selLength() const { return m_selLength; }
    QString selText() const { return m_text.mid(m_selStart, m_selLength); }
    bool setSelStart(int start) override;
    bool setSelLength(int length) override;

    // The colour of the selection: that of its first character (of the one
    // before the caret when nothing is selected) until set. Setting it colours
    // the selected characters and the text that replaces them.
    QColor selColor() const { return QColor::fromRgb(m_selColor); }
    void setSelColor(const QColor& color);
    void setSelColor(Qt::GlobalColor color) override { setSelColor(QColor(color)); }
    // Replaces the selection, in the selection colour; the caret follows the new text.
    void setSelText(const QString& text) override;

    // The colour of the character at a position inside the text.
    QColor colorAt(int position) const { return QColor::fromRgb(m_colors.at(position)); }

    // Scrolls the view by whole lines (negative: up), as far as the text goes.
    // A line is a line of the text, even where the view wraps a long one.
    void scrollLines(int lines);
    // The 0-based number of the line at the top of the view.
    int firstVisibleLine() const;
    // The 0-based number of the line holding a position of the text.
    int lineAt(int position) const;

private:
    void replaceRange(int from, int to, const QString& text, QRgb color);
    void renderRange(int docFrom, int docTo, int from, int to);
    int docPosition(int position) const;
    QRgb caretColor() const;
    void showSelection();

    QTextEdit* m_view;
    QString m_text;
    QList<QRgb> m_colors;
    int m_selStart = 0;
    int m_selLength = 0;
    QRgb m_selColor;
};

} // namespace platform
