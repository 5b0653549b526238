/*
 * Posts to a small server on the loopback address and checks what reached it, what came back and
 * which failures count as errors. An answer with any status is a result carrying its text, while a
 * refused connection, a scheme other than HTTP or a stall yields an error with no result. Where a
 * server is used, its one reply is fixed before the post.
 */
#include "platform/net/HttpClient.h"

#include "LocalHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace vendrel;
using test::LocalHttpServer;

namespace {

TEST(HttpClientTest, PostsBodyAndHeadersAndReadsTheAnswer)
{
    // The lone byte 0xE9 is é in ISO-8859-1 but invalid as UTF-8, so the comparison with "café"
    // holds only if text() follows the charset of the content type.
    LocalHttpServer server({200, "OK", {}, "text/plain; charset=iso-8859-1", QByteArray("caf\xe9", 4)});
    ASSERT_TRUE(server.ok());
    HttpRequestOptions options;
    options.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    const QByteArray body = QString("a=1&b=%C3%A9&c=" + QString(2000, QLatin1Char('x'))).toUtf8();
    auto r = httpPost(server.url("/webinfo/post.aspx?x=1"), body, options);
    ASSERT_TRUE(r.ok()) << r.error().description.toStdString();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->text(), QString::fromUtf8("café"));

    // The server stores a request before it answers, so the record is complete once httpPost has
    // returned.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/webinfo/post.aspx?x=1");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].headers.value("content-length").toInt(), body.size());
    EXPECT_EQ(requests[0].body, body);
}

TEST(HttpClientTest, StatusOtherThan200IsAResult)
{
    LocalHttpServer server({404, "Not Found", {}, "text/html", "<p>missing</p>"});
    auto r = httpPost(server.url("/x"), "a=1");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->text(), "<p>missing</p>");
}

TEST(HttpClientTest, RefusedAndForeignSchemesAreErrors)
{
    auto refused = httpPost(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()), "a=1");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().description.isEmpty());

    EXPECT_FALSE(httpPost("file:///etc/hostname", "a=1").ok());
    EXPECT_FALSE(httpPost("ftp://127.0.0.1/", "a=1").ok());
    // A redirect may not lead to another scheme either.
    LocalHttpServer redirect({302, "Found", "Location: file:///etc/hostname\r\n", "text/plain", ""});
    EXPECT_FALSE(httpPost(redirect.url("/r"), "a=1").ok());
}

TEST(HttpClientTest, AServerThatStallsTimesOut)
{
    // One second is the shortest stall the client can be set to notice. The
    // transfer rate is averaged over the last seconds, so an empty body makes
    // the stall show from the start.
    LocalHttpServer server({200, "OK", {}, "text/plain", "late", 4000});
    HttpRequestOptions options;
    options.stallTimeoutSeconds = 1;
    QElapsedTimer t;
    t.start();
    auto r = httpPost(server.url("/slow"), "", options);
    ASSERT_FALSE(r.ok());
    // The bound lies between the 1 s stall limit and the server's 4 s delay, so waiting for the
    // late answer cannot pass.
    EXPECT_LT(t.elapsed(), 3500) << r.error().description.toStdString();
}

} // namespace
