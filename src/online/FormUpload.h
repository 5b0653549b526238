#pragma once

#include "platform/Error.h"
#include "platform/ProgressObserver.h"
#include "platform/db/Connection.h"
#include "reading/UploadQueue.h"

#include <QString>
#include <QStringList>

// The upload tab's queueing of ticked local forms: each form that may be
// queued goes to the exchange server with its values and picture blocks in
// one server transaction, and only once that has committed are its local
// rows deleted. The sheet image, which is not queued, stays.
namespace vendrel::online {

struct FormUploadRequest
{
    qint64 sheetId = 0;
    qint64 branchId = 0; // loginBranchId (0 at the collecting installation)
    // The ticked local items' tags, "form;copy;read;test", in list order.
    QStringList tags;
    QString scrambleKey; // empty: the installation's key
};

struct FormUploadReport
{
    int queued = 0;
    int copies = 0;     // set-aside or repeated copies (STN above 0): never queued
    int notAlone = 0;   // forms with a copy beside the first, or without a first copy
    int downloaded = 0; // taken by the collecting installation already
    // Forms that stay local for a reason of their own (a value the upload
    // cannot carry, a number another station of the branch queued), as
    // "form: why".
    QStringList notQueued;
    // The failure that stopped the run and the form it stopped at; the
    // forms before it are queued and gone locally, the rest are untouched.
    Status failure;
    QString stoppedAt;
};

// Queues the ticked forms of the local store (a value database, or a
// station's data database) on the exchange.
FormUploadReport uploadForms(const Connection& localDb, UploadExchange& exchange,
                             const FormUploadRequest& request, ProgressObserver* progress = nullptr);

} // namespace vendrel::online
