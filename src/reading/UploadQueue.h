#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vendrel {

// The upload queue of a reading station: after a batch, every form of the
// chosen sheet read into the station's data database and not yet queued in
// its present reading is put into the queue of the upload exchange server,
// values and picture blocks, for another installation to download.

// One form as it goes into the queue.
struct QueuedForm
{
    qint64 branchId = 0; // INSTID: the station's online branch (loginBranchId)
    qint64 sheetId = 0;
    QString formId;
    QString queueTime; // TIMEST, one value for the whole run
    QString values;    // READVALS: encodeUploadValues, then scrambled
    // The reading the queue rows stand for: the form's highest read number
    // (SHEETREADID). A form read again has a new one and is queued again;
    // the local rows carry no "sent" mark.
    QString reading;
    struct Picture
    {
        int type = 0; // PICTYPE of the TBLPHOTO row (CRIT1 of the queue row)
        QByteArray bytes;
    };
    std::vector<Picture> pictures;
};

// The upload exchange server's queue tables (T617UPLOAD, T617UPLOADPICS),
// behind one interface: the online exchange provides the server, tests a
// stand-in.
class UploadExchange
{
public:
    virtual ~UploadExchange() = default;
    // The server's current time as text.
    virtual Result<QString> queueTime() = 0;
    // Whether the receiving installation has downloaded the form (a queue
    // row whose STATUS is not 0): such a form is never sent again.
    virtual Result<bool> downloaded(qint64 branchId, qint64 sheetId, const QString& formId) = 0;
    // The reading the form's waiting queue rows stand for; empty when none wait.
    virtual Result<QString> queuedReading(qint64 branchId, qint64 sheetId, const QString& formId) = 0;
    // Replaces the form's waiting rows (STATUS 0) by the new ones, values
    // and pictures, in one transaction. A form whose commit was lost with the
    // connection is queued once: never twice, never reported queued when it
    // is not.
    virtual Status replaceQueued(const QueuedForm& form) = 0;
};

// The queue tables on a server connection (made by the data-check window's
// upload tab). The reading a waiting row stands for is kept in its CRIT2,
// the key of the station that queued it (stationQueueKey) in its CRIT3: a
// form waiting under another station's key is neither replaced nor taken
// for this station's own (two stations of a branch may number forms alike),
// and another station's downloaded form does not keep this one back; rows
// without a key, and every row for an exchange without one, count as this
// station's.
class SqlUploadExchange final : public UploadExchange
{
public:
    explicit SqlUploadExchange(Connection server, QString stationKey = {})
        : m_db(std::move(server)), m_station(std::move(stationKey))
    {
    }
    Result<QString> queueTime() override;
    Result<bool> downloaded(qint64 branchId, qint64 sheetId, const QString& formId) override;
    Result<QString> queuedReading(qint64 branchId, qint64 sheetId, const QString& formId) override;
    Status replaceQueued(const QueuedForm& form) override;

private:
    Status queueOnce(const QueuedForm& form, const QByteArray& values, const QString& uploadKey);
    Connection m_db;
    QString m_station;
    // Whether the server has the function that makes one queueing of a
    // branch at a time (a queue set up by the set-up command has it).
    std::optional<bool> m_branchLock;
};

// The error number of a form the server cannot hold: its values hold a
// character outside Windows-1252 (the scrambled text could not carry it),
// its number or reading a NUL, its number is too long, or it is larger than
// the server takes. The
// form stays local, named in the message.
inline constexpr int UploadValuesNotCarried = 1301;
// Whether the server's queue takes a form's number and reading: neither
// holds a NUL, and the number is no longer than the queue's column; else
// UploadValuesNotCarried, naming the form.
Status serverTakesFormNumber(const QString& formId, const QString& reading = {});

// A form number (or reading) as a message quotes it: a NUL shown as "\0",
// and a long one cut after its first ShownFormNumberChars characters with
// "…", so that a message stays a line whatever a station numbered.
inline constexpr int ShownFormNumberChars = 30;
QString shownFormNumber(const QString& formId);
// The error number of a form the server refused because its branch keeps
// as many forms waiting for the download as the office lets it (the
// server's SQLSTATE 53400, with the server's message): no later form of the
// run would be taken either.
inline constexpr int WaitingFormsBoundReached = 53400;
// The error number of a form whose number another station of the branch
// queued, still waiting for the download: the form stays local, named.
inline constexpr int FormQueuedByAnotherStation = 1302;

// The value text of a form: each value (in the order of the number its
// block name begins with, then of ID) with "%", "," and "#" written as
// "%25", "%2C" and "%23", a missing value as "#", joined by ",". So a value
// holding a comma or a "#" keeps its place and its text; the receiver splits
// at "," and turns the escapes back.
QString encodeUploadValues(const std::vector<std::optional<QString>>& values);
// A part that reads "#" without the blanks around it is a missing value;
// any other part, an empty one too, is a text that is never null, so an
// empty value stays apart from a missing one in the rows it is written to.
std::vector<std::optional<QString>> decodeUploadValues(const QString& text);
// The values of a queue row's READVALS: its Windows-1252 bytes unscrambled
// with the key (empty: the installation's) and decoded.
std::vector<std::optional<QString>> queuedValues(const QByteArray& stored, const QString& scrambleKey = {});

struct UploadRequest
{
    qint64 sheetId = 0;
    qint64 branchId = 0;
    QString scrambleKey; // empty: the installation's key
};

struct UploadReport
{
    int queued = 0;        // forms put into the queue
    int alreadyQueued = 0; // waiting in the queue with this reading
    int downloaded = 0;    // taken by the receiving installation before
    int withCopies = 0;    // with a repeated or set-aside copy beside the first: not sent
    QStringList failures;  // forms that could not be queued (they wait for the next run)
};

// One form's reading as it goes into the queue: the values of that reading
// (SHEETREADID) of the form's first copy (STN 0) and its picture blocks
// (not the sheet image). A value with a character outside Windows-1252 fails
// with UploadValuesNotCarried.
Result<QueuedForm> collectQueuedForm(const Connection& dataDb, const UploadRequest& request,
                                     const QString& formId, const QString& reading, const QString& queueTime);

// Queues the forms of the sheet from the station's data database; a form
// with a copy beside its first (STN above 0) stays until the operator has
// sorted it out. A server that fails on a form leaves that form for the
// next run and goes on.
Result<UploadReport> queueReadForms(const Connection& dataDb, UploadExchange& exchange,
                                    const UploadRequest& request, ProgressObserver* progress = nullptr);

} // namespace vendrel
