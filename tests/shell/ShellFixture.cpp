#include "ShellFixture.h"

#include "core/RunState.h"
#include "platform/db/Connection.h"
#include "shell/ModuleOpener.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>

namespace vendrel::test {

void ShellTest::SetUp()
{
    RunState& st = runState();
    QString error;
    st.dataConnection = Connection::openSqlite(st.GDATAPATH + QStringLiteral("DBOMR12.mdb"), &error, true);
    ASSERT_TRUE(st.dataConnection.isOpen()) << error.toStdString();
    // A throw-away file: no need to wait for the disk.
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    ASSERT_TRUE(st.dataConnection.beginTransaction());
    exec(QStringLiteral("CREATE TABLE T000MASTER (ID INTEGER, NAME VARCHAR(255), MSTID INTEGER, "
                        "CRIT1 DOUBLE PRECISION, CRIT2 DOUBLE PRECISION, CRIT3 DOUBLE PRECISION, "
                        "CRIT4 VARCHAR(255), CRIT5 VARCHAR(255), CRIT6 VARCHAR(255), DESCR TEXT)"));
    const std::pair<int, const char*> settings[] = {
        {26, "0"}, {28, "Northfield School"}, {49, nullptr}, {67, "0"}, {68, "0"}, {69, "0"}, {70, "0"},
        {73, "0"}};
    // A null pointer in the list becomes an invalid QVariant and is stored as Null, so setting 49
    // exists without a value, unlike a setting that dropSetting removed.
    for (const auto& [id, value] : settings)
        exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, DESCR) VALUES (?, 'SETTING', 602, ?)"),
             {id, value ? QVariant(QString::fromLatin1(value)) : QVariant()});
    exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT3, CRIT4) "
                        "VALUES (0, 'DATABSE UPDATES', 610, 119, 0, 'qorvit')"));
    for (const char* table : {"TMPOMR", "TMPOMR1", "TMPQ", "TBLDATA"}) {
        exec(QStringLiteral("CREATE TABLE %1 (ID INTEGER)").arg(QLatin1String(table)));
        exec(QStringLiteral("INSERT INTO %1 (ID) VALUES (1)").arg(QLatin1String(table)));
    }
    // The tables by which a restore knows a data database.
    exec(QStringLiteral("CREATE TABLE T600BLOCK (ID INTEGER, BlockType INTEGER)"));
    exec(QStringLiteral("CREATE TABLE T600SHEET (ID INTEGER)"));
    exec(QStringLiteral("CREATE TABLE T613READ (ID INTEGER, BlockType INTEGER)"));
    exec(QStringLiteral("CREATE TABLE T603ANSWER (EXID INTEGER, QNO INTEGER, BlockType INTEGER)"));
    // This table starts with two rows, for EXID 0 and 5, so rowCount gives 2 until a test changes
    // it.
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, QNO) VALUES (0, 1)"));
    exec(QStringLiteral("INSERT INTO T603ANSWER (EXID, QNO) VALUES (5, 1)"));
    ASSERT_TRUE(st.dataConnection.commitTransaction());
}

// Runs before the fixture's members are destroyed, so both connections are closed before the
// program folder object goes.
void ShellTest::TearDown()
{
    RunState& st = runState();
    st.dataConnection.close();
    st.questionBankConnection.close();
}

// A failed assertion leaves only this function. The calling test is marked as failed but carries
// on with its next statement.
void ShellTest::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(runState().dataConnection.database());
    ASSERT_TRUE(runQuery(q, sql, params)) << sql.toStdString();
}

// Only an existing row is updated. After dropSetting(id) this changes nothing and reports no
// failure. Valid values are stored as text, so 5 becomes "5".
void ShellTest::setSetting(int id, const QVariant& value)
{
    exec(QStringLiteral("UPDATE T000MASTER SET DESCR=? WHERE MSTID=602 AND ID=?"),
         {value.isValid() ? value.toString() : QVariant(), id});
}

void ShellTest::dropSetting(int id)
{
    exec(QStringLiteral("DELETE FROM T000MASTER WHERE MSTID=602 AND ID=?"), {id});
}

void ShellTest::setVersionRow(const QVariant& protect, const QVariant& password)
{
    exec(QStringLiteral("UPDATE T000MASTER SET CRIT3=?, CRIT4=? WHERE MSTID=610 AND ID=0"),
         {protect, password});
}

void ShellTest::addText(int language, int number, const QString& text)
{
    // The counter is shared by all tests in the process, so IDs keep rising and a test cannot
    // count on a particular one.
    static int id = 1;
    exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT1, CRIT2, DESCR) VALUES (?, 'TEXT', "
                        "5000, ?, ?, ?)"),
         {id++, language, number, text});
}

void ShellTest::addLocation(int id, const QString& name, const QVariant& folder, const QVariant& database)
{
    // The database name goes to CRIT4 and the folder to DESCR, the reverse of the parameter order.
    exec(QStringLiteral("INSERT INTO T000MASTER (ID, NAME, MSTID, CRIT4, DESCR) VALUES (?, ?, 701, ?, ?)"),
         {id, name, database, folder});
}

int ShellTest::rowCount(const QString& table)
{
    QSqlQuery q(runState().dataConnection.database());
    // The table name is joined into the text because SQL cannot bind one. A result of -1 means the
    // query failed, while 0 means an empty table.
    if (!runQuery(q, QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next()) return -1;
    return q.value(0).toInt();
}

void ShellTest::install(const QString& iniText)
{
    home.writeInstallIni(iniText);
}

FakeModules::~FakeModules()
{
    // The registered lambdas hold this object's address, so they are removed before its lists are
    // destroyed. clear() also drops registrations made by others on the shared opener.
    moduleOpener().clear();
}

void FakeModules::child(const QString& name)
{
    moduleOpener().registerWindow(name, WindowMode::Child,
                                  [this](const QVariantMap& p, QWidget*) -> QWidget* {
                                      auto* w = new FakeModule(p);
                                      // The guarded pointer turns null when the window is deleted
                                      // but its entry stays, so the list's size still counts the
                                      // windows built.
                                      opened.emplace_back(w);
                                      return w;
                                  });
}

void FakeModules::modal(const QString& name, std::function<void(const QVariantMap&)> whileOpen)
{
    moduleOpener().registerWindow(name, WindowMode::Modal,
                                  [this, name, whileOpen](const QVariantMap& p, QWidget* owner) -> QWidget* {
                                      modalCalls.emplace_back(name, p);
                                      auto* dialog = new QDialog(owner);
                                      // The zero timer fires only once events are processed, after
                                      // the factory has returned and the dialog's own loop is
                                      // running. Having the dialog as context cancels the call if
                                      // the dialog is deleted first.
                                      QTimer::singleShot(0, dialog, [dialog, whileOpen, p] {
                                          if (whileOpen) whileOpen(p);
                                          dialog->accept();
                                      });
                                      return dialog;
                                  });
}

void FakeModules::operation(const QString& name, std::function<QVariant(const QVariantMap&)> op)
{
    moduleOpener().registerOperation(name, [op](const QVariantMap& args, QWidget*) { return op(args); });
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        // Deferred deletions are sent explicitly because processEvents alone may leave them
        // waiting. Several rounds are run since handling one event can post another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        // Looks every 5 ms. The first 199 misses just wait and the 200th gives up, so a missing
        // dialog fails the test after about a second.
        if (!modal && ++*tries < 200) return;
        // Stopped before act runs, because act may process events itself and the timer must not
        // fire a second time.
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal dialog was shown";
            return;
        }
        act(modal);
        // A dialog that act accepted is no longer visible and keeps its result. One still open is
        // rejected so that the blocked caller can return.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) dialog->reject();
    });
    timer->start(5);
}

// A value database of the data folder with one read answer per row.
void writeReadAnswers(const QString& file, const QStringList& answers)
{
    Connection values = Connection::openSqlite(file, nullptr, true);
    ASSERT_TRUE(values.isOpen()) << file.toStdString();
    QSqlQuery q(values.database());
    ASSERT_TRUE(runQuery(q,
                         "CREATE TABLE IF NOT EXISTS TBLDATA (ID INTEGER PRIMARY KEY, FRMID TEXT, STS TEXT, "
                         "READVAL TEXT)"));
    // Together with IF NOT EXISTS this lets a test write the same file again. For the answers "A"
    // and "B" the rows become (1, '1001', '1', 'A') and (2, '1001', '2', 'B').
    ASSERT_TRUE(runQuery(q, "DELETE FROM TBLDATA"));
    for (int i = 0; i < answers.size(); ++i)
        ASSERT_TRUE(runQuery(q, "INSERT INTO TBLDATA VALUES (?,'1001',?,?)",
                             {i + 1, QString::number(i + 1), answers[i]}));
    q.finish();
    values.close();
}

QStringList readAnswersOf(const QString& file)
{
    // Checked before opening, so a missing file stays distinct from an empty table, which gives an
    // empty list. A failed query gives an empty list too.
    if (!QFile::exists(file)) return {QStringLiteral("(no file)")};
    Connection values = Connection::openSqlite(file);
    QSqlQuery q(values.database());
    QStringList out;
    if (runQuery(q, "SELECT READVAL FROM TBLDATA ORDER BY ID"))
        while (q.next())
            out << q.value(0).toString();
    // Ends the statement before its connection is closed.
    q.finish();
    values.close();
    return out;
}

} // namespace vendrel::test
