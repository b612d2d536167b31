#include "ui/WebSearch.h"

#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

#include "platform/Launcher.h"
#include "ui/FailureBox.h"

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

void SearchOnline(QWidget* owner, const QString& query) {
    const auto tell = [owner = QPointer<QWidget>(owner)](const QString& reason) {
        ShowFailure(owner, QStringLiteral("Unable to open the web browser."), reason);
    };
    const QString error =
        platform::OpenInBrowser(WebSearchUrl(query).toString(QUrl::FullyEncoded), tell);
    if (!error.isEmpty())
        tell(error);
}

}  // namespace kestrin
