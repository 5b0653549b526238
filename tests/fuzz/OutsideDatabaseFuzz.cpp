// libFuzzer target for the check of an outside SQLite file (member, target,
// marks or backup file): the input is the file. Where the check finds
// nothing of the file's own code, the statements the program compiles on
// its tables (reading every column, writing a row, rewriting every column)
// must call no function of the file's schema: the compiled program of each
// is looked at, nothing of it is run. A function found there aborts.
//   vendrel_fuzz_outside_database -max_total_time=60 -max_len=65536 corpus/
// With no fuzzing engine (VENDREL_FUZZ_SMOKE), main() runs the files of the
// refusal tests through it once.

#include "FuzzInput.h"
#include "HostileDatabaseFiles.h"

#include "platform/db/Connection.h"
#include "platform/db/OutsideDatabase.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace vendrel;

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QStringList column(const Connection& db, const QString& sql, const QVariantList& params = {})
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    QStringList values;
    if (runQuery(q, sql, params))
        while (q.next())
            values << q.value(0).toString();
    return values;
}

// The functions the compiled statement calls, as "name(arguments)". LIKE
// and GLOB are operators of a condition that compares a column with a value.
QStringList functionsCalledBy(const Connection& db, const QString& statement)
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    QStringList called;
    if (!runQuery(q, QStringLiteral("EXPLAIN ") + statement)) return called;
    while (q.next()) {
        const QString opcode = q.value(1).toString(), function = q.value(5).toString();
        const bool calls = opcode == QLatin1String("Function") || opcode == QLatin1String("PureFunc") ||
                           opcode == QLatin1String("AggStep") || opcode == QLatin1String("VOpen") ||
                           opcode == QLatin1String("Program");
        if (calls && !function.startsWith(QLatin1String("like(")) &&
            !function.startsWith(QLatin1String("glob(")))
            called << opcode + QLatin1Char(' ') + function;
    }
    return called;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzz::fuzzFile(QStringLiteral("outside.mdb"));
    removeDatabaseFile(path);
    if (!fuzz::writeFuzzFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    Connection db = Connection::openSqlite(path, nullptr, false, false);
    if (!db.isOpen()) return 0;
    const Result<QStringList> code = keepFileCodeFromRunning(db) ? codeInSchema(db, QStringLiteral("main"))
                                                                 : Result<QStringList>(QStringList{});
    if (code && code->isEmpty()) {
        const QStringList tables = column(
            db, QStringLiteral(
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' "
                    "ESCAPE '!'"));
        for (const QString& table : tables) {
            QStringList assignments;
            for (const QString& c : column(
                     db, QStringLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0"), {table}))
                assignments << quoted(c) + QLatin1Char('=') + quoted(c);
            QStringList statements{QStringLiteral("SELECT * FROM ") + quoted(table),
                                   QStringLiteral("INSERT INTO ") + quoted(table) +
                                       QStringLiteral(" DEFAULT VALUES")};
            if (!assignments.isEmpty())
                statements << QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ") +
                                  assignments.join(QStringLiteral(", "));
            for (const QString& statement : statements)
                if (const QStringList called = functionsCalledBy(db, statement); !called.isEmpty()) {
                    std::fprintf(stderr, "the check let through %s: %s\n", qPrintable(statement),
                                 qPrintable(called.join(QStringLiteral(", "))));
                    std::abort();
                }
        }
    }
    db.close();
    removeDatabaseFile(path);
    return 0;
}

#ifdef VENDREL_FUZZ_SMOKE
int main(int argc, char** argv)
{
    return fuzz::runSmoke(test::hostileDatabaseFileBytes(), argc, argv);
}
#endif
