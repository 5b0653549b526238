/*
 * Exercises the zip helpers on real archives in a temporary program folder, and the form post
 * against a small HTTP server on the same machine. A zip failure has to appear twice with the same
 * text, in the returned status and in the message shown, so a message recorder stands ready where
 * one is expected. The outcomes of a post are told apart by the fields of the reply together with
 * what debug.log holds.
 */
#include "core/ZipFiles.h"

#include "core/MessagePresenter.h"
#include "platform/zip/ZipArchive.h"

#include "platform/LocalHttpServer.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// Makes the parent folders first, so a test can name a nested path directly. The assertion leaves
// this helper alone on failure; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a match with non-empty content also proves that
// the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The marker entry keeps an archive that does not open from passing as one without entries.
QStringList entries(const QString& zipPath)
{
    auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::ReadOnly);
    return zip ? zip->entryNames() : QStringList{"<unreadable>"};
}

TEST(Zip, EmptyArchiveIsTheEndRecord)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    const QString path = home.file("empty.zip");
    writeFile(path, QByteArray(100, 'x')); // an older, longer file is replaced whole
    ASSERT_TRUE(ZipFiles::createEmpty(path));
    // With no entries and no comment a zip file is just its end record: the four signature bytes
    // and 18 zero bytes, 22 in all.
    QByteArray expected(22, '\0');
    expected[0] = 'P';
    expected[1] = 'K';
    expected[2] = 5;
    expected[3] = 6;
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(entries(path), QStringList());

    // The parent folders do not exist and are not made by the call, which makes this failure
    // dependable.
    const Status failed = ZipFiles::createEmpty(home.file("no/such/folder/a.zip"));
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().description.isEmpty());
    ASSERT_EQ(messages.shown.size(), 1) << "the archive shows its own failure";
    EXPECT_EQ(messages.shown[0].text, failed.error().description);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
}

TEST(Zip, AddsFilesOnceEachAndUnzipsThem)
{
    test::TempProgramFolder home;
    test::ScriptedMessages messages;
    const QString zipPath = home.file("DATA/sheets.zip");
    writeFile(home.file("img/S001.JPG"), "first image");
    writeFile(home.file("img/S002.tif"), QByteArray(300000, 'z'));
    // An entry is named after the file without its folder, and names are compared without regard
    // to case, so this file counts as the S001.JPG already stored.
    writeFile(home.file("other/s001.jpg"), "same name, other case");

    ASSERT_TRUE(ZipFiles::addFile(home.file("img/S001.JPG"), zipPath)); // creates the archive
    EXPECT_EQ(entries(zipPath), QStringList({"S001.JPG"}));
    ASSERT_TRUE(ZipFiles::addFile(home.file("img/S002.tif"), zipPath));
    const QByteArray before = readFile(zipPath);
    EXPECT_TRUE(ZipFiles::addFile(home.file("other/s001.jpg"), zipPath))
        << "already there: success, nothing added";
    // Comparing the bytes also catches an entry whose content was replaced, which the list of
    // names would not show.
    EXPECT_EQ(readFile(zipPath), before);
    EXPECT_EQ(entries(zipPath), QStringList({"S001.JPG", "S002.tif"}));
    EXPECT_TRUE(messages.shown.isEmpty());

    // The caller may delete the file at once: it is in the archive.
    QFile::remove(home.file("img/S001.JPG"));
    // Put in place before the extraction, under the name of an entry that holds 300000 other
    // bytes, so an overwrite would be seen.
    writeFile(home.file("out/S002.tif"), "kept");
    ZipFiles::extractAll(zipPath, home.file("out"));
    EXPECT_EQ(readFile(home.file("out/S001.JPG")), "first image");
    EXPECT_EQ(readFile(home.file("out/S002.tif")), "kept") << "a file already there is kept";
    // The destination folder is made even though there is no archive to read.
    ZipFiles::extractAll(home.file("missing.zip"), home.file("out2"));
    EXPECT_TRUE(QDir(home.file("out2")).exists());
}

TEST(Zip, FailuresAreShownAndHandedBack)
{
    test::TempProgramFolder home;
    writeFile(home.file("notzip.zip"), "plain text, not an archive");
    writeFile(home.file("a.txt"), "a");
    // One case fails on the archive, which exists but is no zip; the other on the file to be
    // added.
    const std::pair<QString, QString> cases[] = {
        {home.file("a.txt"), home.file("notzip.zip")},
        {home.file("missing.txt"), home.file("new.zip")},
    };
    for (const auto& [file, zip] : cases) {
        // A new recorder for each case, so that the count of one below covers this case alone.
        test::ScriptedMessages messages;
        const Status st = ZipFiles::addFile(file, zip);
        ASSERT_FALSE(st.ok()) << file.toStdString();
        EXPECT_FALSE(st.error().description.isEmpty());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, st.error().description);
        EXPECT_EQ(messages.shown[0].caption, "Error");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    }
    // The failed add must not have overwritten a file that is not an archive.
    EXPECT_EQ(readFile(home.file("notzip.zip")), "plain text, not an archive");
}

TEST(Zip, PauseAfterAddingGrowsWithTheFilesSize)
{
    // The steps lie at a tenth of a megabyte, 1 MB and 5 MB. A tenth is 104857.6 bytes, so 104856
    // still waits 100 ms and 104858 already 500. Exactly 1 MB and exactly 5 MB belong to the
    // longer wait.
    const std::pair<qint64, int> cases[] = {
        {50 * 1024, 100},    {104856, 100},           {104858, 500},           {600 * 1024, 500},
        {1024 * 1024, 1000}, {3 * 1024 * 1024, 1000}, {5 * 1024 * 1024, 2000}, {12 * 1024 * 1024, 2000},
    };
    for (const auto& [bytes, ms] : cases)
        EXPECT_EQ(ZipFiles::settleMilliseconds(bytes), ms) << bytes;
}

TEST(Zip, UnzipKeepsEntriesInsideTheDestination)
{
    test::TempProgramFolder home;
    writeFile(home.file("src/ok.txt"), "ok");
    writeFile(home.file("src/evil.txt"), "evil");
    const QString zipPath = home.file("crafted.zip");
    {
        // Written through ZipArchive itself, because the entry names here need folder parts that
        // ZipFiles::addFile would not store. The block ends the writer's life before the archive
        // is opened again for extraction.
        auto zip = ZipArchive::open(zipPath, ZipArchive::Mode::CreateOrUpdate);
        ASSERT_TRUE(zip.ok());
        ASSERT_TRUE(zip->addFile("sub/ok.txt", home.file("src/ok.txt")).ok());
        ASSERT_TRUE(zip->addFile("../escaped.txt", home.file("src/evil.txt")).ok());
        ASSERT_TRUE(zip->addFile("/tmp/absolute-vendrel-test.txt", home.file("src/evil.txt")).ok());
        ASSERT_TRUE(zip->close().ok());
    }
    ZipFiles::extractAll(zipPath, home.file("dest/inner"));
    EXPECT_EQ(readFile(home.file("dest/inner/sub/ok.txt")), "ok");
    // From dest/inner the name with ".." would land in dest. The absolute name must neither be
    // written at the root nor be moved below the destination.
    EXPECT_FALSE(QFile::exists(home.file("dest/escaped.txt")));
    EXPECT_FALSE(QFile::exists(home.file("dest/inner/tmp/absolute-vendrel-test.txt")));
    EXPECT_FALSE(QFile::exists("/tmp/absolute-vendrel-test.txt"));
}

TEST(FormPost, AnswerOf200)
{
    test::TempProgramFolder home;
    test::LocalHttpServer server({200, "OK", {}, "text/plain", "RESULT=OK"});
    ASSERT_TRUE(server.ok());
    // The body goes out as given: "%20" is not encoded a second time, so the content length is 15.
    const FormPostReply reply = FormPost::post(server.url("/upload"), "cid=1000&n=%20x");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body, "RESULT=OK");
    EXPECT_EQ(reply.status, "200");
    EXPECT_EQ(reply.error, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].headers.value("content-length"), "15");
    EXPECT_EQ(requests[0].body, "cid=1000&n=%20x");
}

TEST(FormPost, OtherStatusLeavesTheResponse)
{
    test::TempProgramFolder home;
    test::LocalHttpServer server({404, "Not Found", {}, "text/html", "nope"});
    // The server does send a body with its 404, but the reply leaves it empty and hands back the
    // status alone.
    const FormPostReply reply = FormPost::post(server.url("/x"), "a=1");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.status, "404");
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(home.readText("debug.log"), "") << "an answer is no request failure";
}

TEST(FormPost, FailedRequestIsLogged)
{
    test::TempProgramFolder home;
    // Nothing answers on a closed port, so the request fails before there is a status, and the
    // reason is found in the reply's error.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(test::LocalHttpServer::closedPort());
    const FormPostReply reply = FormPost::post(url, "a=1");
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.error.isEmpty());
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(reply.status, "") << "no answer, no status";
    EXPECT_TRUE(home.readText("debug.log").contains("\tMAIN-PSTURL\t"));
}

} // namespace
