/*
 * Wraps a ParameterListing in a widget whose only face is a centred label. Loading, lookup by name
 * and value changes all go to the listing, and SaveS19 hands the listing's records and start
 * address to the S-record writer. NumParLoaded, Parameter, setParameter and SaveS19 all reach the
 * listing's record set, so each throws OutOfRange until LoadFilePar has run once.
 */
#include "FileParCtrl.h"

#include "Dialogs.h"
#include "Numbers.h"
#include "S19Writer.h"
#include "Twips.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessaro {

FileParCtrl::FileParCtrl(QWidget* parent) : QWidget(parent), Label1(new QLabel(this)) {
    setObjectName(QStringLiteral("FileParCtrl"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("FilePartCtrl"));
    Label1->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    // Zero margins let the label fill the whole control.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label1);
    // Design size 1080 x 360 twips; the host places and sizes it on its window.
    resize(platform::twipsToPixels(1080), platform::twipsToPixels(360));
}

std::int16_t FileParCtrl::NumParLoaded() const {
    // The cast cannot overflow: load throws Overflow before a listing grows past MaxRecords
    // (32766), which fits in int16.
    return static_cast<std::int16_t>(m_listing.params().size());
}

t_LoadResult FileParCtrl::LoadFilePar(const QString& FileName) {
    return m_listing.load(FileName);
}

QVariant FileParCtrl::Parameter(const QString& ParName) {
    const t_param* p = m_listing.find(ParName);
    return p ? QVariant(p->Value) : QVariant();
}

void FileParCtrl::setParameter(const QString& ParName, const QVariant& value) {
    t_param* p = m_listing.find(ParName);
    if (!p) {
        platform::MsgBox(QStringLiteral("Parameter: ") + ParName + QStringLiteral(" not found"));
        return;
    }
    // CLng throws before the assignment, so a value that is no number leaves Value unchanged; only
    // the first record of that name changes.
    p->Value = numbers::CLng(value);
}

void FileParCtrl::SaveS19(const QString& FileName) const {
    s19::save(m_listing.params(), m_listing.startAddress(), FileName);
}

} // namespace tessaro
