// The printed key sheet read back as a key: the sample test's key printed
// to PDF through the key sheet report, the page turned into a 300-dpi
// picture as a scan of the print would be, and read by the reading
// station's key reading. The key read must be the key printed, so the
// sheet is drawn where the reader looks and the report prints it at full
// size.

#include "../reports/ReportTestData.h"
#include "SampleData.h"
#include "StationSupport.h"

#include "core/RunState.h"
#include "marking/AnswerKeySheet.h"
#include "marking/AnswerKeyStore.h"
#include "platform/image/ImageLoader.h"
#include "platform/report/ReportPdf.h"
#include "reading/KeyReading.h"
#include "reading/ReadingSession.h"
#include "reports/AnalysisData.h"
#include "reports/ReportAdapter.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vendrel;

namespace {

// The keys of the test's questions in key order, joined by ",".
QString questionKeys(const Connection& db, qint64 testId)
{
    QStringList keys;
    auto rows = marking::AnswerKeyStore(db).gridRows(int(testId));
    EXPECT_TRUE(rows.ok());
    if (rows.ok())
        for (const marking::KeyRow& r : *rows)
            keys << r.key.toString();
    return keys.join(QLatin1Char(','));
}

TEST(KeySheetRoundTrip, APrintedKeySheetReadsBackAsTheKey)
{
    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    test::RecordingPresenter presenter;
    const QString dataFolder = withSlash(program.state().GDATAPATH);
    QString why;
    Connection db = e2e::freshDataDatabase(program, &why);
    ASSERT_TRUE(db.isOpen()) << why.toStdString();
    renewReportAdapter();
    auto marks = samples::readSampleMarks(QStringLiteral(VENDREL_SAMPLES_DIR "/marks.csv"));
    ASSERT_TRUE(marks.ok()) << marks.error().description.toStdString();
    ASSERT_TRUE(samples::loadSamples(db, dataFolder, *marks).ok());
    ASSERT_EQ(questionKeys(db, marks->testId), marks->key.join(QLatin1Char(',')));

    // Printed as the answer-key window prints it, to a PDF file.
    auto pages = marking::drawAnswerKeySheet(db, marks->testId);
    ASSERT_TRUE(pages.ok()) << pages.error().description.toStdString();
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(pages->front().keysDrawn, 20);
    EXPECT_TRUE(pages->front().keysNotDrawn.isEmpty());
    auto rows =
        marking::keySheetReportRows(db, marks->testId, *pages, dataFolder + QStringLiteral("KEYSHEET/"));
    ASSERT_TRUE(rows.ok()) << rows.error().description.toStdString();
    auto rs = reports::memoryRecordset(rows->columns, rows->rows);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(reportAdapter()
                    .printReport(reportOptions(runState()),
                                 {QString(), QStringLiteral("0"), QStringLiteral("0")},
                                 QStringLiteral("6KEYSHEET"), *rs, PrintFlags{})
                    .ok());
    ASSERT_TRUE(presenter.lastDocument);
    const QString pdf = program.path() + QStringLiteral("keysheet.pdf");
    ASSERT_TRUE(report::writeReportPdf(*presenter.lastDocument, pdf).ok());

    // "Scanned" at 300 dpi.
    const QString scan = program.path() + QStringLiteral("keysheet");
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                    QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, scan});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000) && pdftoppm.exitCode() == 0);
    ASSERT_TRUE(QFileInfo::exists(scan + QStringLiteral(".png")));

    // The key is cleared and read from the scan as GET KEY reads it.
    ASSERT_TRUE(marking::AnswerKeyStore(db).clearAnswers(int(marks->testId)).ok());
    ASSERT_EQ(questionKeys(db, marks->testId), QString(marks->key.size() - 1, QLatin1Char(',')));
    ReadingSessionRequest request;
    request.readerType = ReaderType::AnswerSheets;
    request.testId = marks->testId;
    auto session = openReadingSession(db, request);
    ASSERT_TRUE(session.ok()) << session.error().description.toStdString();
    SheetLoadOptions load;
    load.workingDpi = int(session->settings.dpi);
    load.threshold = session->settings.blackWhiteThreshold;
    load.keepGreyCopy = true;
    auto sheet = loadSheetImage(scan + QStringLiteral(".png"), load);
    ASSERT_TRUE(sheet.ok()) << sheet.error().description.toStdString();
    AutoModePrompt prompt;
    EmptyFieldReader fields;
    SheetReader reader(prompt, fields);
    KeyReadingRequest key;
    key.testId = marks->testId;
    key.sheetId = session->sheetId;
    key.read.settings = &session->settings;
    key.read.page = session->pageFields(session->sheetId);
    key.read.mode = ReadMode::Auto;
    key.read.fileName = QStringLiteral("keysheet.png");
    key.read.grey = sheet->greyCopy.isNull() ? nullptr : &sheet->greyCopy;
    auto read = readAnswerKey(db, reader, sheet->raster, key);
    ASSERT_TRUE(read.ok()) << read.error().description.toStdString();
    EXPECT_EQ(read->issueCode, IssueCode::None) << read->issueText.toStdString();
    EXPECT_EQ(questionKeys(db, marks->testId), marks->key.join(QLatin1Char(',')));

    renewReportAdapter();
    program.state().dataConnection = Connection();
    db.close();
}

} // namespace
