#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reading/ReadingRun.h"

#include <QString>

#include <functional>

namespace vendrel {

// GET KEY on one file of the image folder.
struct KeySheetFileRequest
{
    QString folder;     // the image folder, ending with "/"
    QString name;       // the file
    QString dataFolder; // ending with "/": field pictures go under it
    ReadMode mode = ReadMode::Auto;
};

struct KeySheetFileOutcome
{
    // IssueCode::None: the key was read and stored. Otherwise the sheet's
    // issue; the old key stays whole and the file gets its issue prefix.
    int issueCode = IssueCode::None;
    QString issueText;
    // Why the file of a failed sheet kept its name; empty when it was renamed.
    QString renameFailure;
    // Why the sheet's issue line is missing from the reading log; empty when written.
    QString logFailure;
};

// Whoever shows the key sheet while it is read.
struct KeySheetObserver
{
    // The working image once loaded (read false: the reader paints its
    // indicators into it and may ask the operator about it) and once read
    // (read true), whatever came of the read. It lives only during the call
    // and the read that follows.
    std::function<void(const SheetRaster& image, bool read)> sheetInWork;
};

// Loads the file at the session's resolution and threshold and reads it as
// the answer key of the session's test (readAnswerKey), with the character
// engines of the run loaded first (a failure to load them goes to
// who.notify) and the operator's prompt of the mode (AUTO answers itself).
// A file that is no readable image is the sheet's issue (code 100, renamed
// as unreadable); an error only for a failed statement, or a reading log
// that cannot be written before the sheet is read. The key reading is a
// batch of one file: it appends its header, its "READING" line and its
// issue to the reading log of the test as every batch does.

Result<KeySheetFileOutcome> readKeySheetFile(ReadingRun& run, const Connection& dataDb,
                                             const KeySheetFileRequest& request, ReadingOperator& who,
                                             const KeySheetObserver& observer);

} // namespace vendrel
