#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Pages reach nothing but the files of the page scheme: no web, no local files by other means.
class RequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
