#include "ui/WebSearch.h"

#include <QUrlQuery>

#include "platform/Launcher.h"

namespace kestrin {

QUrl WebSearchUrl(const QString& query) {
    QUrl url(QStringLiteral("https://duckduckgo.com/"));
    QUrlQuery items;
    // QUrlQuery leaves '+' alone, which a search engine reads as a blank.
    QString words = query.simplified();
    words.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    items.addQueryItem(QStringLiteral("q"), words);
    url.setQuery(items);
    return url;
}

QString SearchOnline(const QString& query) {
    return platform::OpenInBrowser(WebSearchUrl(query).toString(QUrl::FullyEncoded));
}

}  // namespace kestrin
