// The folder reader run as a program: a program folder with the built-in
// forms layout 231 and a folder of scans, read as the window's AUTO batch
// reads them, and its JSON of each file's fate and stored values.

#include "BatchSheetFiles.h"
#include "core/RunState.h"
#include "layout/SheetImage.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/RasterConversion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString errors;
    QJsonArray sheets;
};

ToolRun runTool(const QStringList& arguments, const QString& outPath)
{
    QProcess tool;
    tool.start(QStringLiteral(VENDREL_READ_FOLDER_TOOL), arguments);
    ToolRun run;
    if (!tool.waitForFinished(300000)) {
        tool.kill();
        tool.waitForFinished();
        run.errors = QStringLiteral("the tool did not end");
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(tool.readAllStandardError());
    QFile out(outPath);
    if (out.open(QIODevice::ReadOnly))
        run.sheets =
            QJsonDocument::fromJson(out.readAll()).object().value(QStringLiteral("sheets")).toArray();
    return run;
}

// Form 601 with questions 1-3 answered A, B, C and question 5 marked twice (A and C).
void writeDoubleMarkedSheet(const QString& path)
{
    SheetImageOptions o;
    o.dotsPerInch = 200;
    const QString id = QStringLiteral("601");
    for (int i = 0; i < id.size(); ++i) {
        const int digit = id.at(i).digitValue();
        o.filledBubbles.push_back({51, 8 - int(id.size()) + i, digit == 0 ? 9 : digit - 1});
    }
    for (int q = 1; q <= 3; ++q)
        o.filledBubbles.push_back({q, q - 1, 0});
    o.filledBubbles.push_back({5, 0, 0});
    o.filledBubbles.push_back({5, 2, 0});
    auto drawn = drawBuiltInSheetImage(231, o);
    ASSERT_TRUE(drawn.ok()) << drawn.error().description.toStdString();
    GreyImage grey = greyFromQImage(drawn->image);
    grey.dpi = o.dotsPerInch;
    JpegSaveOptions jo;
    jo.dpi = o.dotsPerInch;
    ASSERT_TRUE(saveJpeg(grey, path, jo).ok());
}

QJsonObject sheetNamed(const QJsonArray& sheets, const QString& file)
{
    for (const QJsonValue& s : sheets)
        if (s.toObject().value(QStringLiteral("file")).toString() == file) return s.toObject();
    return {};
}

} // namespace

// A folder of a good form, a double-marked one, a form and its second copy
// and a file that is no picture: each gets its entry in file order under
// its name before the rename, with its fate, issue and the values stored;
// the sheets are in the value database and renamed.
TEST(ReadFolderTool, WritesEachFilesFateAndStoredValues)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/DATA")));
    {
        QFile ini(program + QStringLiteral("/install.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Installation]\nSITECODE=7\n");
    }
    {
        Connection db;
        // The built-in layouts are read (setting 26).
        test::makeDataDatabase(program + QStringLiteral("/DATA/DBOMR12.mdb"), {{26, "1"}}, db);
        if (HasFatalFailure()) return;
        runState().dataConnection = Connection();
    }
    const QString scans = dir.path() + QStringLiteral("/scans/");
    ASSERT_TRUE(QDir().mkpath(scans));
    test::writeFormSheet(scans + QStringLiteral("a.jpg"), 231, QStringLiteral("602"), 4, {}, 200);
    writeDoubleMarkedSheet(scans + QStringLiteral("B.jpg"));
    test::writeFormSheet(scans + QStringLiteral("c.jpg"), 231, QStringLiteral("603"), 2, {}, 200);
    test::writeFormSheet(scans + QStringLiteral("d.jpg"), 231, QStringLiteral("603"), 2, {}, 200);
    {
        QFile junk(scans + QStringLiteral("e.tif"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture at all");
    }
    if (HasFatalFailure()) return;

    const QString outPath = dir.path() + QStringLiteral("/out.json");
    const ToolRun run = runTool({program, QStringLiteral("231"), scans, outPath}, outPath);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.sheets.size(), 5) << run.errors.toStdString();
    QStringList order;
    for (const QJsonValue& s : run.sheets)
        order << s.toObject().value(QStringLiteral("file")).toString();
    EXPECT_EQ(order, QStringList({"a.jpg", "B.jpg", "c.jpg", "d.jpg", "e.tif"}));

    const QJsonObject a = sheetNamed(run.sheets, QStringLiteral("a.jpg"));
    EXPECT_EQ(a.value("fate").toString(), "read");
    EXPECT_EQ(a.value("issueCode").toInt(), 0);
    EXPECT_EQ(a.value("readId").toString(), "602");
    const QJsonObject av = a.value("values").toObject();
    EXPECT_EQ(av.value("Info").toString(), "602");
    EXPECT_EQ(av.value("1").toString(), "A");
    EXPECT_EQ(av.value("4").toString(), "D");
    EXPECT_EQ(av.value("5").toString(), "");
    EXPECT_TRUE(av.contains("5")); // a blank row is stored too
    EXPECT_TRUE(a.value("multiple").toObject().isEmpty());

    const QJsonObject b = sheetNamed(run.sheets, QStringLiteral("B.jpg"));
    EXPECT_EQ(b.value("fate").toString(), "read");
    EXPECT_EQ(b.value("values").toObject().value("3").toString(), "C");
    EXPECT_EQ(b.value("values").toObject().value("5").toString(), "AC");
    EXPECT_EQ(b.value("multiple").toObject(), QJsonObject({{"5", true}}));

    // The second sheet of form 603 is a duplicate: AUTO mode sets it aside.
    const QJsonObject c = sheetNamed(run.sheets, QStringLiteral("c.jpg"));
    EXPECT_EQ(c.value("fate").toString(), "read");
    EXPECT_EQ(c.value("readId").toString(), "603");
    const QJsonObject d = sheetNamed(run.sheets, QStringLiteral("d.jpg"));
    EXPECT_EQ(d.value("fate").toString(), "issue");
    EXPECT_EQ(d.value("issueCode").toInt(), 303);
    EXPECT_TRUE(d.value("issueText").toString().startsWith("DUPLICATE ID OF CANDIDATE [d.jpg]"))
        << d.value("issueText").toString().toStdString();
    EXPECT_TRUE(d.value("values").toObject().isEmpty());

    const QJsonObject e = sheetNamed(run.sheets, QStringLiteral("e.tif"));
    EXPECT_EQ(e.value("fate").toString(), "issue");
    EXPECT_EQ(e.value("issueCode").toInt(), 100);
    EXPECT_TRUE(e.value("issueText").toString().contains("[e.tif]"))
        << e.value("issueText").toString().toStdString();
    EXPECT_TRUE(e.value("values").toObject().isEmpty());

    // Stored and renamed as the batch does.
    Connection values =
        Connection::openSqlite(program + QStringLiteral("/DATA/OMRVALUE_231.mdb"), nullptr, false);
    ASSERT_TRUE(values.isOpen());
    QSqlQuery q(values.database());
    ASSERT_TRUE(q.exec("SELECT COUNT(DISTINCT SHEETREADID) FROM TBLDATA"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_FALSE(QFile::exists(scans + QStringLiteral("a.jpg")));
}

// A folder it cannot read at all ends it with a message and no JSON.
TEST(ReadFolderTool, RefusesWhatItCannotRead)
{
    QTemporaryDir dir;
    const QString outPath = dir.path() + QStringLiteral("/out.json");
    for (const QStringList& arguments :
         {QStringList{dir.path(), QStringLiteral("231"), dir.path(), outPath},
          QStringList{dir.path(), QStringLiteral("x"), dir.path(), outPath}, QStringList{dir.path()}}) {
        const ToolRun run = runTool(arguments, outPath);
        EXPECT_NE(run.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.errors.isEmpty());
        EXPECT_FALSE(QFile::exists(outPath));
    }
}
