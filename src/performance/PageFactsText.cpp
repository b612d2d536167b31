/*
 * Writes a performance page's facts as tab-separated text for the clipboard. The single cells come
 * first, then the multi-line cell, split into drawn lines and paired label by value.
 */
#include "performance/PageFactsText.h"

#include <QStringList>

#include "performance/CInfoBox.h"

namespace kestrin {
namespace {

QString Line(QString label, const QString& value) {
    label = label.trimmed();
    if (label.endsWith(u':'))
        label.chop(1);
    // Example: label "Speed:" with value " 2.60 GHz" becomes "\tSpeed\t2.60 GHz\n".
    return QStringLiteral("\t%1\t%2\n").arg(label, value.trimmed());
}

}  // namespace

QString PageFactsText(const QString& title, const QString& subtitle,
                      const std::array<InfoEntry, 7>& entries) {
    QString text = title.trimmed() + u'\n';
    if (!subtitle.trimmed().isEmpty())
        text += u'\t' + subtitle.trimmed() + u'\n';
    text += u'\n';
    // Only the cells before the multi-line cell are written here, one line each.
    for (int cell = 0; cell < CInfoBox::kMultiLineCell; ++cell) {
        const InfoEntry& entry = entries[cell];
        if (!entry.strLabel.trimmed().isEmpty() || !entry.strValue.trimmed().isEmpty())
            text += Line(entry.strLabel, entry.strValue);
    }
    // The multi-line cell holds its labels and its values as lines side by side.
    const InfoEntry& facts = entries[CInfoBox::kMultiLineCell];
    // Split as they are drawn; a label with no value gets an empty one, and values beyond the
    // labels are dropped.
    const QStringList labels = CInfoBox::DrawnLines(facts.strLabel);
    const QStringList values = CInfoBox::DrawnLines(facts.strValue);
    for (int i = 0; i < labels.size(); ++i)
        text += Line(labels[i], i < values.size() ? values[i] : QString());
    return text;
}

}  // namespace kestrin
