// The revision panels over any listing, any header tags and any revision
// read: the reading refuses with a RuntimeError, reports a missing tag with
// the panels as designed, or fills every box of the layout with its field's
// characters and marks exactly the update boxes that differ. The update boxes
// are then written back into the listing as header words; where every tag's
// words stand in well-formed records (",TAG," then at most five digits and a
// line end, CR LF or LF) and, in the keyed layout, every word has a tag of
// its own, reading the written listing gives back the update texts.
//
// Input: one flags byte (bits 0-1: customer "6472", "1349", "6472", "3030";
// bits 2-3: model "415 / 627", "MX40", "700", "415 / 627"), the header tags
// one per line, a NUL byte, the twelve revision texts one per line, a NUL
// byte, then the listing.
#include "Dialogs.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "IdentificationWriter.h"
#include "ListingEditor.h"
#include "ModuleValues.h"
#include "RevisionPanelReading.h"
#include "RuntimeError.h"
#include "SharedNames.h"

#include <QDialog>

using namespace calibration;

namespace {

// A listing far beyond any controller's.
constexpr std::size_t MaxInput = 256 * 1024;
const QString DesignText(10, u' ');

// The write-back tells a tag it cannot find by a box; here nobody reads it.
class SilentDialogs : public platform::DialogService {
public:
    int msgBox(const QString&, int, const QString&, const QString&) override {
        return platform::MsgResult::Ok;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        std::abort();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        std::abort();
    }
    int execModal(QDialog&) override { std::abort(); }
};

// A listing box over plain text that refuses selections outside it, as the
// real box does.
class TextEditor : public platform::ListingEditor {
public:
    explicit TextEditor(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }
    bool setSelStart(int start) override {
        m_start = std::clamp(start, 0, int(m_text.size()));
        m_length = 0;
        return m_start == start;
    }
    bool setSelLength(int length) override {
        m_length = std::clamp(length, 0, int(m_text.size()) - m_start);
        return m_length == length;
    }
    void setSelColor(Qt::GlobalColor) override {}
    void setSelText(const QString& text) override {
        m_text.replace(m_start, m_length, text);
        m_length = int(text.size());
    }

private:
    QString m_text;
    int m_start = 0;
    int m_length = 0;
};

void checkReading(const PanelReading& r, const Layout& layout, const RevisionRecord& read) {
    // The update boxes hold the controller's identification, read or not.
    for (const LayoutField& field : layout.fields)
        require(r.update[field.field].startsWith(read.*fieldInfo(field.field).member));
    if (r.notFound.isEmpty()) {
        for (const LayoutField& field : layout.fields) {
            if (joinsBoundary(field))
                require(r.current[ProcessNum].size() == 1 && r.current[Boundary].size() == 7);
            else
                require(r.current[field.field].size() == 2 * field.words);
        }
    }
    for (int f = 0; f < FieldCount; ++f) {
        const int listed = f == PumpSpecial ? fieldInfo(PumpSpecial).listingChars : 10;
        if (r.marked[f])
            require(r.update[f].left(listed) != r.current[f]);
        else if (r.update[f] != DesignText)
            require(r.update[f].left(listed) == r.current[f]);
    }
}

// Every occurrence of the key in any letter case, as the reading counts them,
// stands in a record ",TAG," digits and a line end.
bool wellFormed(const QString& listing, const QString& tag) {
    if (tag.size() < 3 || !tag.startsWith(u',') || !tag.endsWith(u',') ||
        tag.mid(1, tag.size() - 2).contains(u','))
        return false;
    const QString key = tag.mid(1);
    for (qsizetype at = listing.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
         at = listing.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        if (at == 0 || listing[at - 1] != u',' || listing.mid(at, key.size()) != key)
            return false;
        qsizetype end = at + key.size();
        while (end < listing.size() && listing[end].isDigit() && listing[end].unicode() < 128)
            ++end;
        const qsizetype digits = end - at - key.size();
        if (digits < 1 || digits > 5 || end == listing.size() ||
            (listing[end] != u'\r' && listing[end] != u'\n'))
            return false;
    }
    return true;
}

// The characters each box of the layout gets back from the update texts.
std::array<QString, FieldCount> expectedBack(const PanelReading& r, const Layout& layout) {
    std::array<QString, FieldCount> back = r.current;
    for (const LayoutField& field : layout.fields) {
        if (joinsBoundary(field)) {
            const QString joined = (r.update[ProcessNum] + r.update[Boundary]).leftJustified(20);
            back[ProcessNum] = joined.left(1);
            back[Boundary] = joined.mid(1, 7);
        } else {
            back[field.field] = r.update[field.field].leftJustified(10).left(2 * field.words);
        }
    }
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<FuzzInput> input = FuzzInput::split(data, size, 3, MaxInput);
    if (!input)
        return 0;
    static SilentDialogs silent;
    platform::setDialogs(&silent);
    resetModuleValues();
    ModuleValues& values = mv();
    static const QString customers[] = {customers::Meridallo, customers::Kalden,
                                        customers::Meridallo, customers::Maker};
    static const QString models[] = {models::Model415, models::Mx40, QStringLiteral("700"),
                                     models::Model415};
    values.CurrentCustomer = customers[input->flags & 3];
    values.DeviceModel = models[(input->flags >> 2) & 3];
    const QStringList tags = input->lines(0, ModuleValues::SectionSize);
    for (int k = 0; k < tags.size(); ++k)
        values.SectionLines[k] = tags[k];
    values.SectionLinesNew = true;
    const QStringList revision = input->lines(1, FieldCount);
    for (int f = 0; f < revision.size(); ++f)
        values.RevisionData.*fieldInfo(Field(f)).member = revision[f];
    const QString& listing = input->parts[2];
    const Layout layout = identificationLayout(values.CurrentCustomer, values.DeviceModel);

    PanelReading r;
    try {
        r = readRevisionPanels(listing, values);
    } catch (const platform::RuntimeError&) {
        return 0; // no number after a tag, or a revision text too long for its box
    }
    checkReading(r, layout, values.RevisionData);
    if (!r.notFound.isEmpty())
        return 0;

    TextEditor editor(listing);
    bool checkable = writeIdentification(editor, r.layout, r.update);
    QStringList used;
    for (const LayoutField& field : layout.fields) {
        for (int place = 1; place <= field.words; ++place) {
            const QString& tag = values.SectionLines[keyIndex(layout, field, place)];
            checkable = checkable && wellFormed(listing, tag);
            used << tag.toLower();
        }
    }
    // The keyed layout gives each word a tag of its own: two words sharing
    // one would both be read from the record written last.
    if (layout.kind == LayoutKind::Keyed)
        checkable = checkable && used.removeDuplicates() == 0;
    try {
        const PanelReading back = readRevisionPanels(editor.text(), values);
        require(!checkable || back.current == expectedBack(r, layout));
    } catch (const platform::RuntimeError&) {
        // A word written where no well-formed record stands may read as no
        // number.
        require(!checkable);
    }
    return 0;
}
