#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

// The online result server of program setting 66: the upload of a test's
// package into T6010OMRDBUP and the clearing of uploaded tests. Every
// server change runs in one server transaction, so a failure leaves the
// server as it was. The login is sent to that server only.
namespace vendrel::online {

// The result server as program setting 66 names it.
struct ResultServerLogin
{
    QString server; // "host" or "host,port"
    QString user;
    QString password;
    QString database;
};

// Opens the result server; purpose picks a hosted server's own login
// ("RESULT" for clearing). A login without a server name is the exchange
// server of program setting 56, whose values are left in the login for the
// caller to keep; a failure's reason never quotes the login.
Result<Connection> openResultServer(ResultServerLogin& login, const QString& purpose);

// Makes T6010OMRDBUP when missing.
Status prepareResultUploadTable(const Connection& server);

// The bytes of one file go up in chunks of this size.
inline constexpr qint64 UploadChunkBytes = 262144;

struct PackageUploadRequest
{
    qint64 testId = 0; // the local test: its T605TEST row gives EXID, EXNM and EXDT
    QString filePath;  // FILENM is its name without the folder
};

// Stores the file as one new T6010OMRDBUP row, written with all its chunks
// in one server transaction: the row exists only once DATA holds the whole
// file. chunks (may be null) follows the steps, 0 to 2 + whole chunks, with
// "Uploading Data....k/M". Gives the new row's OFID.
Result<qint64> uploadFileToResultServer(const Connection& server, const Connection& localDb,
                                        const PackageUploadRequest& request,
                                        ProgressObserver* chunks = nullptr);

// What the clearing asks the operator.
class ServerClearQuestions
{
public:
    virtual ~ServerClearQuestions() = default;
    // A COMBINE test of which this installation holds no results can only
    // be cleared whole: its tables hold `forms` forms, those of other
    // installations among them. True empties them; false keeps the test.
    virtual bool emptyWholeCombineTest(const QString& testNumber, qint64 forms) = 0;
};

// One test the clearing came to, as it left it.
struct ClearedServerTest
{
    QString number;          // EXNO
    bool duz = false;        // its definition, key, groups and branches went too
    bool kept = false;       // the operator kept it: nothing of it changed
    qint64 formsRemoved = 0; // rows of its T6004DATA table that went
};

struct ServerClearReport
{
    QList<ClearedServerTest> tests; // in the server's order, up to the failure
    Status failure;                 // what stopped the run; the tests before it stay cleared

    // The numbers of the tests cleared (not kept).
    QStringList clearedTests() const;
    qint64 formsRemoved() const;
};

// Clears the ticked local tests from the result server, each in one server
// transaction: work tables dropped; a DUZ test loses its online-test tables
// and its group, branch, linked-question, key and definition rows; a
// COMBINE test loses the forms of this installation's candidates
// (T601DATA.STID of the local test) and keeps everything else, or, when
// this installation has no results of it, has its three tables emptied once
// the operator agrees (asked before its transaction begins; without
// questions such a test is kept). steps (may be null) hears the
// label of each step. TestNotOnServer when no ticked test is on the server.
ServerClearReport clearTestsFromResultServer(const Connection& server, const Connection& localDb,
                                             const QList<qint64>& testIds, ServerClearQuestions* questions,
                                             ProgressObserver* steps = nullptr);

// The error number of a clearing that found none of the tests on the server.
inline constexpr int TestNotOnServer = 1169;

} // namespace vendrel::online
