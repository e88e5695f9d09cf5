/*
 * Blocks every request whose scheme is not the page scheme, data or blob; those three pass
 * untouched.
 */
#include "widgets/requestfilter.h"

#include "widgets/pagefiles.h"

void RequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String(PageSchemeName()) && scheme != QLatin1String("data")
        && scheme != QLatin1String("blob"))
        info.block(true);
}
