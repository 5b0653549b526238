/*
 * Supplies the report tests with tables, a member database, template files and a presenter that
 * records instead of showing. A test builds its data through the free functions, while
 * RecordingPresenter registers itself for its lifetime and receives the documents the report
 * adapter presents. Every view it hands out counts its own destruction back into the presenter.
 */
#include "ReportTestData.h"

#include "reports/ReportAdapter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vendrel::test {

Recordset tableRecordset(const Connection& db, const QString& table, const QStringList& columnDefinitions,
                         const std::vector<QVariantList>& rows, const QString& orderBy)
{
    QSqlQuery q(db.database());
    EXPECT_TRUE(q.exec(
        QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columnDefinitions.join(QStringLiteral(", ")))))
        << q.lastError().text().toStdString();
    // Values are bound and not written into the statement, so quotes and nulls in a row arrive
    // unchanged. A row needs one value for every column.
    for (const QVariantList& row : rows) {
        QStringList marks;
        for (int i = 0; i < row.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery insert(db.database());
        insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(','))));
        for (const QVariant& v : row)
            insert.addBindValue(v);
        EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    auto rs = Recordset::open(
        db, QStringLiteral("SELECT * FROM %1%2")
                .arg(table, orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy));
    EXPECT_TRUE(rs.ok());
    // A failed query has already been reported by the check above; the empty recordset merely lets
    // the test run on to its end.
    return rs.ok() ? *rs : Recordset();
}

Connection memberDatabase(const QString& file, const QStringList& statements)
{
    QString error;
    Connection members = Connection::openSqlite(file, &error, true);
    EXPECT_TRUE(members.isOpen()) << error.toStdString();
    const QStringList tables{
        QStringLiteral(
            "CREATE TABLE T007MEMBER (REFID INTEGER, NAME TEXT, FNM TEXT, MCODE TEXT, MODID INTEGER, "
            "PH1 TEXT, PH2 TEXT, C1N INTEGER, C2N INTEGER, C3N INTEGER)"),
        QStringLiteral("CREATE TABLE T000MASTER (ID INTEGER, NAME TEXT, MSTID INTEGER)")};
    // The tables are created first because the caller's statements insert into them.
    for (const QString& sql : tables + statements) {
        QSqlQuery q(members.database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    return members;
}

void writeTemplate(const QString& folder, const QString& name, const QByteArray& json)
{
    QDir().mkpath(folder);
    // The folder must end in a slash, since the name is appended to it directly.
    QFile file(folder + name + QStringLiteral(".json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
}

namespace {
class CountedView : public report::ReportView
{
public:
    explicit CountedView(int& released) : m_released(released) {}
    ~CountedView() override { ++m_released; }

private:
    // Refers to the presenter's counter, so a view must not outlive its presenter.
    int& m_released;
};
} // namespace

RecordingPresenter::RecordingPresenter()
{
    // There is one registered presenter at a time; a second object would replace the first.
    report::setReportPresenter(this);
}

RecordingPresenter::~RecordingPresenter()
{
    // The shared adapter outlives a test and holds the last view, which counts
    // into this object: close it while the count is still here.
    renewReportAdapter();
    report::setReportPresenter(nullptr);
}

Result<std::unique_ptr<report::ReportView>>
RecordingPresenter::present(std::shared_ptr<report::ReportDocument> doc,
                            const report::PreviewOptions& options)
{
    // Sharing the document keeps its pages readable for the test even after the view is closed.
    lastDocument = std::move(doc);
    lastOptions = options;
    ++shown;
    return std::unique_ptr<report::ReportView>(new CountedView(released));
}

} // namespace vendrel::test
