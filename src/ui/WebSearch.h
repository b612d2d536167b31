#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace kestrin {

// The address of a web search for the words of `query`.
QUrl WebSearchUrl(const QString& query);

// Opens that search in the user's browser; when no browser takes it, `owner`
// shows why.
void SearchOnline(QWidget* owner, const QString& query);

}  // namespace kestrin
