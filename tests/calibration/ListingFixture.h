#pragma once

#include "ModuleValues.h"
#include "ParameterPathBox.h"

#include <QString>
#include <QStringList>

// Parameter listings with header words, the calibration and section values
// that go with them, and ParTxt, for the calibration tests.
namespace fixture {

// One tag for every word of the short and full layouts.
inline const QString SharedTag = QStringLiteral(",IDWORD,");

// The keyed layout's 32 tags, one per word.
inline QStringList keyedTags() {
    QStringList tags;
    const QList<std::pair<const char*, int>> fields{{"SN", 5}, {"PN", 5}, {"PM", 5}, {"PS", 2},
                                                    {"PR", 5}, {"ML", 5}, {"HW", 5}};
    for (const auto& [field, words] : fields)
        for (int i = 1; i <= words; ++i)
            tags << QStringLiteral(",%1%2,").arg(field).arg(i);
    return tags;
}

// Records holding `characters` as header words, two per record, behind the
// tags (the last tag serves every further word).
inline QString headerWords(const QString& characters, const QStringList& tags = {SharedTag}) {
    Q_ASSERT(characters.size() % 2 == 0);
    QString text;
    for (int w = 0; 2 * w < characters.size(); ++w) {
        const int value = characters[2 * w].unicode() * 256 + characters[2 * w + 1].unicode();
        text += QStringLiteral("2") + tags.value(w, tags.last()) + QString::number(value) +
                QStringLiteral("\r\n");
    }
    return text;
}

inline void setSectionLines(ModuleValues& values, const QStringList& lines) {
    for (int k = 0; k < lines.size(); ++k)
        values.SectionLines[k] = lines[k];
    values.SectionLinesNew = true;
}

// The calibration read: "name=value" pairs.
inline void setCalibration(ModuleValues& values, const QStringList& pairs) {
    values.CalibLast = std::int16_t(pairs.size() - 1);
    for (int i = 0; i < pairs.size(); ++i) {
        const QStringList nameValue = pairs[i].split(QLatin1Char('='));
        values.CalibNames[i] = nameValue[0];
        values.CalibValues[i] = nameValue.value(1);
    }
}

// The programming window's ParTxt as the calibration window sees it.
class PathBox : public calibration::ParameterPathBox {
public:
    QString text;
    QString saved;
    QString path() const override { return text; }
    void showSavedPath(const QString& path) override { saved = path; }
};

} // namespace fixture
