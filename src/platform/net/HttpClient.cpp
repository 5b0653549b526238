/*
 * Sends one blocking POST through libcurl and collects the answer in an HttpResponse. httpPost
 * builds the header list, sets the options and runs the transfer, during which appendBody gathers
 * the body; status and content type are read only after it succeeds. Each call has its own curl
 * handle, so the only state calls share is libcurl's one-time global setup.
 */
#include "platform/net/HttpClient.h"

#include <QStringDecoder>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vendrel {

namespace {

struct EasyCleanup
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct SlistFree
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

size_t appendBody(char* data, size_t size, size_t count, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(data, qsizetype(size * count));
    // libcurl aborts the transfer when the count returned differs from what it handed over.
    return size * count;
}

Error curlError(CURLcode code, const char* detail)
{
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    // The error buffer stays empty when libcurl has nothing to add to its general text.
    if (detail && *detail) text += QStringLiteral(": ") + QString::fromUtf8(detail).trimmed();
    return Error(int(code), text);
}

} // namespace

QString HttpResponse::text() const
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // The 8 is the length of "charset=". From text/html; charset="ISO-8859-1" this leaves
        // iso-8859-1, once any further parameter and the quotes are cut off.
        QByteArray charset = type.mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0) charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        // A charset that Qt does not know falls through to UTF-8.
        if (decoder.isValid()) return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

Result<HttpResponse> httpPost(const QString& url, const QByteArray& body, const HttpRequestOptions& options)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, EasyCleanup> curl(curl_easy_init());
    if (!curl) return Error(HttpClientUnavailable, QStringLiteral("The HTTP client could not be created."));

    // No "Expect: 100-continue" round trip: the body goes with the request.
    std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Expect:"));
    if (!headers) return Error(int(CURLE_OUT_OF_MEMORY), QStringLiteral("Out of memory"));
    for (const auto& [name, value] : options.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), (name + ": " + value).constData());
        // A failed append leaves the old list untouched, and headers still owns and frees it.
        if (!grown) return Error(int(CURLE_OUT_OF_MEMORY), QStringLiteral("Out of memory"));
        (void)headers.release();
        // The append returns the head of the same list, so without the release before it, reset
        // would free the list it is about to keep.
        headers.reset(grown);
    }

    HttpResponse response;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy the body, which must stay alive until the transfer ends. The explicit
    // size lets it hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
    // Gives up when less than 1 byte a second moves for the whole stall time. There is no limit on
    // the total time, so a slow but steady answer is read to its end.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(options.stallTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) return curlError(code, detail);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    const char* type = nullptr;
    // The string belongs to the curl handle; the assignment copies it before the handle is freed.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response.contentType = type;
    return response;
}

} // namespace vendrel
