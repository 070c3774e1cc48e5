#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {
class ListingEditor;
}

// Text helpers for parameter listings and configuration text held in listing boxes.

// The 1-based position of the match found by the last of `occurrence`
// successive case-insensitive searches for `pattern` in `text`, or 0 when that
// last search found nothing. The first search begins at `start` (a start below
// 1 is taken as 1); each further one begins one character after the previous
// match (overlapping matches count), or over at the start of the text when the
// previous search failed. An `occurrence` of 0 or less gives the start - 1.
// An empty pattern matches at the search position while that lies inside the
// text, as the classic InStr does.
std::int32_t FindNth(const QString& text, const QString& pattern, std::int16_t occurrence,
                     std::int32_t start);

// Listings come with CR LF or LF line ends, even mixed, as editors write
// them; a lone CR ends a line too. Whether a character is part of a line end.
bool isListingLineEnd(QChar c);

// The 0-based index where the line holding the 0-based `position` ends: its
// first CR or LF at or after `position`, or the size of the text when the
// last line has no line end.
int listingLineEnd(const QString& text, int position);

// The text with each of its line ends (CR LF, LF or a lone CR) made one LF.
QString withLfLineEnds(QString text);

// The lines of a text, each ended by CR LF, LF or a lone CR; text after the
// last line end is a line of its own.
QStringList listingLines(const QString& text);

// Writes one header word behind the `occurrence`-th match of `tag` in the
// listing: the characters of `raw` at the 1-based positions `hiPos` and `loPos`
// give the high and the low byte, and `tag` followed by the word in decimal
// replaces, in red, the match and the old value after it: whatever follows
// the tag on its line, but for blanks before the line end. The line end and
// every other line stay as they were, whatever the lengths of the tag and of
// the old value. Any failure (a position outside `raw`, `tag` empty or not
// found, the box refusing the selection) shows "Parameter not found:" with the
// tag, sets ParamNotFound and leaves the listing unchanged.
void SetParamInListing(const QString& tag, const QString& raw, int hiPos, int loPos,
                       std::int16_t occurrence, platform::ListingEditor& listingBox);
