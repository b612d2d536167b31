#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace kestrin::test {

// What a dialog showed when the driver answered it.
struct Answered {
    ~Answered();
    bool done = false;
    QTimer* timer = nullptr;  // stops looking when the answer is dropped
    QString text;             // a message box's text
    QString informative;      // and its informative text
    // Whether the box's text labels read their texts as plain text.
    bool plainText = false;
};

// Once a top-level widget named `name` is shown, clicks its button labelled `button`
// (after `before`, if given, has run on it). Polls from the event loop, so it also
// answers modal dialogs opened later by the code under test.
std::shared_ptr<Answered> AnswerWhenShown(const QString& name, const QString& button,
                                          std::function<void(QWidget*)> before = {});

// Opens a context menu by sending a keyboard menu event to `target` and chooses the
// item at `path` (texts of the items, sub-menus first); false when an item is missing.
// With `inspect`, each menu on the way is handed to it before the choice.
bool ChooseFromMenu(QWidget* target, const QStringList& path,
                    std::function<void(QWidget* menu)> inspect = {});

// The top-level widget of that name that is shown; null when none is.
QWidget* ShownTopLevel(const QString& name);

}  // namespace kestrin::test
