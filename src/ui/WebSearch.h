#pragma once

#include <QString>
#include <QUrl>

namespace kestrin {

// The address of a web search for the words of `query`.
QUrl WebSearchUrl(const QString& query);

// Opens that search in the user's browser; an empty string on success, else why not.
QString SearchOnline(const QString& query);

}  // namespace kestrin
