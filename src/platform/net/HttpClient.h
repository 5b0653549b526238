#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vendrel {

// A blocking HTTP client over libcurl for the program's posts to the online
// services. Only http and https are accepted, redirects included.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;

    // The body decoded by the charset of its content type (UTF-8 by default).
    QString text() const;
};

struct HttpRequestOptions
{
    QList<QPair<QByteArray, QByteArray>> headers;
    int connectTimeoutSeconds = 60; // to set up the connection
    int stallTimeoutSeconds = 30;   // without a byte moving either way
};

// The error number of httpPost when no client could be created.
inline constexpr int HttpClientUnavailable = -1;

// Posts body to url. A response of any status is a result; a request that
// could not be made or got no answer is an error.
Result<HttpResponse> httpPost(const QString& url, const QByteArray& body,
                              const HttpRequestOptions& options = {});

} // namespace vendrel
