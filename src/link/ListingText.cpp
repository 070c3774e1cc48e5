#include "ListingText.h"

#include "Dialogs.h"
#include "ListingEditor.h"
#include "ModuleValues.h"
#include "Text.h"

#include <algorithm>

namespace {

// One search: the 1-based position of the first match at or after `from`, or 0.
std::int32_t findFrom(const QString& text, const QString& pattern, std::int32_t from) {
    if (from > text.size())
        return 0;
    if (pattern.isEmpty())
        return from;
    return std::int32_t(text.indexOf(pattern, from - 1, Qt::CaseInsensitive)) + 1;
}

void reportNotFound(const QString& tag) {
    platform::MsgBox(QStringLiteral("Parameter not found:\r\n    ") + tag + QStringLiteral("\r\n"),
                     platform::MsgStyle::Critical);
    mv().ParamNotFound = 1;
}

} // namespace

bool isListingLineEnd(QChar c) {
    return c == u'\r' || c == u'\n';
}

int listingLineEnd(const QString& text, int position) {
    return int(std::find_if(text.begin() + position, text.end(), isListingLineEnd) - text.begin());
}

QString withLfLineEnds(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

QStringList listingLines(const QString& text) {
    QStringList lines = withLfLineEnds(text).split(u'\n');
    // An empty last piece is no line: it follows the last line end.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::int32_t FindNth(const QString& text, const QString& pattern, std::int16_t occurrence,
                     std::int32_t start) {
    std::int32_t position = std::max<std::int32_t>(start, 1);
    for (int i = 0; i < occurrence; ++i)
        position = findFrom(text, pattern, position) + 1; // failed: over from the start
    return position - 1;
}

void SetParamInListing(const QString& tag, const QString& raw, int hiPos, int loPos,
                       std::int16_t occurrence, platform::ListingEditor& listingBox) {
    const auto inRaw = [&raw](int position) { return position >= 1 && position <= raw.size(); };
    if (tag.isEmpty() || !inRaw(hiPos) || !inRaw(loPos))
        return reportNotFound(tag);
    const int word =
        platform::singleByteCode(raw[hiPos - 1]) * 256 + platform::singleByteCode(raw[loPos - 1]);

    const QString text = listingBox.text();
    const std::int32_t found = FindNth(text, tag, occurrence, 1);
    if (found == 0)
        return reportNotFound(tag);
    const int start = found - 1;
    // The old value runs to the line end, which stays; blanks after it are no
    // part of it. A fixed length would leave digits behind a longer tag or a
    // longer value, and could take the line end after a shorter one.
    const int valueFrom = start + int(tag.size());
    int end = listingLineEnd(text, start);
    while (end > valueFrom && text[end - 1] == u' ')
        --end;
    if (!listingBox.setSelStart(start) || !listingBox.setSelLength(end - start))
        return reportNotFound(tag);

    listingBox.setSelColor(Qt::red);
    listingBox.setSelText(tag + QString::number(word));
}
