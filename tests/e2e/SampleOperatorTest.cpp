// An operator reads the sample sheets through the reading window's own
// prompts in ALERT, as scripts/load-samples sets them up, at the largest and
// the smallest window the window is made for, and settles each doubt from
// the sheet only where the window shows it: every row of the verification
// grid must bring its question into view on the grey scan, zoomed, with the
// doubtful bubble framed. What is stored is then what marks.csv says the
// candidates marked. With VENDREL_SCREENSHOTS naming a folder, the window is
// saved there at each prompt.

#include "SampleData.h"

#include "core/RunState.h"
#include "core/ValueDatabaseFiles.h"
#include "reading/ui/ReadingWindow.h"
#include "reading/ui/SheetView.h"
#include "schema/BaseSchema.h"
#include "schema/SchemaUpgrader.h"
#include "support/ScriptedMessages.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace vendrel;

namespace {

const QString SamplesFolder = QStringLiteral(VENDREL_SAMPLES_DIR);

// What a candidate marked on a question, as the grid holds it: the letter
// (a faint one too), both letters of a double mark, nothing for none.
QString markedValue(const QString& answer)
{
    if (answer == QLatin1String("-")) return QString();
    QString letters = answer;
    letters.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return letters.toUpper();
}

// How dark a part of the picture is on average (255 white).
int meanGrey(const QImage& picture, const QRect& part)
{
    const QImage grey = picture.copy(part).convertToFormat(QImage::Format_Grayscale8);
    long sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += grey.pixelColor(x, y).value();
    return grey.isNull() ? 255 : int(sum / std::max(1, grey.width() * grey.height()));
}

class SampleOperator : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        dataFolder = program.state().GDATAPATH;
        if (!dataFolder.endsWith(QLatin1Char('/'))) dataFolder += QLatin1Char('/');
        const QString file = dataFolder + QStringLiteral("DBOMR12.mdb");
        ASSERT_TRUE(schema::createDataDatabase(file).ok());
        QString why;
        db = Connection::openSqlite(file, &why);
        ASSERT_TRUE(db.isOpen()) << why.toStdString();
        QSqlQuery(db.database()).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        program.state().dataConnection = db;
        schema::SchemaUpgrader upgrader;
        ASSERT_TRUE(upgrader.upgrade()) << upgrader.lastMessage().toStdString();
    }
    void TearDown() override
    {
        program.state().dataConnection = Connection();
        db.close();
    }

    test::TempProgramFolder program;
    test::ScriptedMessages messages;
    Connection db;
    QString dataFolder;
};

TEST_P(SampleOperator, EachDoubtIsSettledFromTheBubbleTheWindowShows)
{
    auto marks = samples::readSampleMarks(SamplesFolder + QStringLiteral("/marks.csv"));
    ASSERT_TRUE(marks.ok()) << marks.error().description.toStdString();
    ASSERT_TRUE(samples::loadSamples(db, dataFolder, *marks).ok());
    const QString scans = program.path() + QStringLiteral("scans/");
    QDir().mkpath(scans);
    std::map<QString, samples::SheetMarks> truthOf; // candidate -> what was marked
    for (const samples::SheetMarks& s : marks->sheets) {
        ASSERT_TRUE(QFile::copy(SamplesFolder + QLatin1Char('/') + s.file, scans + s.file));
        truthOf[s.candidate] = s;
    }
    const QString screenshots = qEnvironmentVariable("VENDREL_SCREENSHOTS");

    ReadingWindow w(ReaderType::AnswerSheets);
    w.resize(GetParam());
    w.show();
    QApplication::setActiveWindow(&w);
    auto* tests = w.findChild<QComboBox*>("DataComboTest");
    const int row = tests->findText(QString::number(marks->testId) + QLatin1Char('-'), Qt::MatchStartsWith);
    ASSERT_GE(row, 0);
    tests->setCurrentIndex(row);
    emit tests->activated(row);
    ASSERT_TRUE(w.session());
    w.setImageFolder(scans);
    w.findChild<QListWidget*>("File1")->selectAll();
    w.findChild<QRadioButton*>("OptionSTOP_1")->setChecked(true); // ALERT

    auto* panel = w.findChild<QFrame*>("FrameERRDLG");
    auto* grid = w.findChild<QFrame*>("FraGrid");
    auto* view = w.findChild<SheetView*>();
    auto* values = w.findChild<QTableWidget*>("grdData");
    auto* promptText = w.findChild<QLabel*>("LabelERRPROMPT");
    int asked = 0, rowsSeen = 0, rowsShown = 0, shots = 0;
    QStringList notes;
    const auto shoot = [&](const QString& what) {
        if (screenshots.isEmpty()) return;
        w.grab().save(QStringLiteral("%1/pw-%2x%3-%4-%5.png")
                          .arg(screenshots)
                          .arg(GetParam().width())
                          .arg(GetParam().height())
                          .arg(++shots, 2, 10, QLatin1Char('0'))
                          .arg(what));
    };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (++asked > 2000) { // a prompt that never closes: end the batch
            QTest::mouseClick(w.findChild<QPushButton*>("CommandCLOSE"), Qt::LeftButton);
            return;
        }
        if (panel->isVisibleTo(&w)) {
            if (promptText->height() < promptText->heightForWidth(promptText->width()))
                notes << "message cut: " + promptText->text();
            notes << "prompt: " + promptText->text();
            shoot(QStringLiteral("prompt"));
            QTest::mouseClick(w.findChild<QPushButton*>("CommandERRSKIP"), Qt::LeftButton);
            return;
        }
        if (!grid->isVisibleTo(&w)) return;
        const QString title = w.findChild<QLabel*>("lblDataGrid")->text();
        const QString candidate = title.section(QStringLiteral("ID: "), 1).trimmed();
        const auto truth = truthOf.find(candidate);
        if (truth == truthOf.end()) {
            notes << "grid of an unknown sheet: " + title;
            QTest::mouseClick(w.findChild<QPushButton*>("cmdCloseGrid"), Qt::LeftButton);
            return;
        }
        for (int r = 0; r < values->rowCount(); ++r) {
            values->setCurrentCell(r, 1);
            QApplication::processEvents();
            ++rowsSeen;
            const int question = values->item(r, 0)->text().toInt();
            // Shown: the question in view, zoomed, a bubble of it framed,
            // with pencil in it on the grey scan.
            const bool shown = view->zoom() > 1 && !view->focusArea().isEmpty() &&
                               view->pictureInView().contains(view->focusArea()) &&
                               !view->focusBubbles().empty() &&
                               meanGrey(view->image(), view->focusBubbles().front()) < 225;
            if (r == 0) shoot(QStringLiteral("grid-") + candidate);
            if (!shown || question < 1 || question > int(truth->second.answers.size())) {
                notes << QStringLiteral("%1 question %2 not shown").arg(candidate).arg(question);
                continue;
            }
            ++rowsShown;
            values->item(r, 1)->setText(markedValue(truth->second.answers[question - 1]));
        }
        QTest::mouseClick(w.findChild<QPushButton*>("cmdSaveGrid"), Qt::LeftButton);
    });
    poll.start();
    w.readSheets();
    poll.stop();
    shoot(QStringLiteral("done"));

    EXPECT_EQ(rowsShown, rowsSeen) << notes.join('|').toStdString();
    EXPECT_GE(rowsSeen, 2) << "the faint and the double mark were asked about";
    EXPECT_EQ(w.lastCounts().good, int(marks->sheets.size()))
        << notes.join('|').toStdString() << messages.texts().join('|').toStdString();
    auto valueFile = testValueDatabaseFile(db, dataFolder, marks->testId);
    ASSERT_TRUE(valueFile.ok() && !valueFile->isEmpty());
    Connection valueDb = Connection::openSqlite(*valueFile);
    ASSERT_TRUE(valueDb.isOpen()) << valueFile->toStdString();
    for (const auto& [candidate, sheet] : truthOf) {
        SCOPED_TRACE(candidate.toStdString());
        QSqlQuery q(valueDb.database());
        ASSERT_TRUE(
            runQuery(q, QStringLiteral("SELECT BLKNM, READVAL FROM TBLDATA WHERE FRMID=?"), {candidate}));
        std::map<QString, QString> stored;
        while (q.next())
            stored[q.value(0).toString()] = q.value(1).toString();
        for (int question = 1; question <= int(sheet.answers.size()); ++question)
            EXPECT_EQ(stored[QString::number(question)], markedValue(sheet.answers[question - 1]))
                << question;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WindowSizes, SampleOperator, ::testing::Values(QSize(1280, 1024), QSize(1024, 720)),
    [](const ::testing::TestParamInfo<QSize>& size) {
        return QStringLiteral("At%1x%2").arg(size.param.width()).arg(size.param.height()).toStdString();
    });

} // namespace
