/*
 * Checks that PlainToolTip and MakeTextsPlain make tool tips and message boxes show outside text
 * exactly as written. The inputs include markup, bare angle brackets, entities, a line break and
 * empty text, and each one is compared after it has been rendered the way Qt would render it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include "ui/PlainText.h"

namespace kestrin {
namespace {

// What a tool tip shows of `tip`: tool tips are read as markup when they look like it.
QString ShownToolTip(const QString& tip) {
    // Qt's tool tips use this same guess, so text that does not look like markup is shown as it is
    // and comes back unchanged.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    // The rendered document reports line breaks as Unicode line separators, so they are turned
    // back into '\n' to compare equal to the raw text.
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// Every entry must survive unchanged: plain words, tags, comparison operators, a newline with
// doubled spaces, an entity that must not be decoded, an image tag, and the empty string.
const char* const kOutsideTexts[] = {
    "plain words",
    "<b>BOLD</b> <font size=7>big</font>",
    "a < b && c > d",
    "<i>first</i>\nsecond  line",
    "&amp; stays &amp;",
    "<img src=/etc/passwd>",
    "",
};

TEST(PlainText, AToolTipShowsTheTextAsWritten) {
    for (const char* raw : kOutsideTexts) {
        SCOPED_TRACE(raw);
        // This is a round trip: the wrapped tip is rendered as a tool tip would be, and the result
        // must equal the raw input.
        EXPECT_EQ(ShownToolTip(PlainToolTip(QString::fromUtf8(raw))), QString::fromUtf8(raw));
    }
}

TEST(PlainText, AMessageBoxShowsItsTextAndInformativeTextAsWritten) {
    for (const char* raw : kOutsideTexts) {
        SCOPED_TRACE(raw);
        QMessageBox box(QMessageBox::Warning, "title", QString::fromUtf8(raw));
        // The informative text gets a prefix, so both labels hold some text even when the raw text
        // is empty.
        box.setInformativeText(QStringLiteral("why: ") + QString::fromUtf8(raw));
        MakeTextsPlain(box);
        // These are the object names Qt gives the message box's two internal labels; each one must
        // end up in plain-text format.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto* label = box.findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        }
        // The stored text stays as given; only how the labels read it changes.
        EXPECT_EQ(box.text(), QString::fromUtf8(raw));
    }
}

}  // namespace
}  // namespace kestrin
