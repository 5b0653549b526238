#pragma once

#include "platform/Error.h"
#include "platform/db/Connection.h"
#include "reading/ContinuousReading.h"

#include <QString>

#include <optional>

namespace vendrel {

// The online-test files of one look at the folder whose test cannot be
// read. Each is set aside under its fault prefix, and its form gets the
// issue row "INVALID TEST ID!" on the exchange server, which is opened at
// the first such file (and tried again at the next while it cannot be
// reached).
class OnlineTestFileRefusals
{
public:
    // What became of a set-aside file's issue row.
    struct IssueRow
    {
        enum class Fate
        {
            Written,
            NoServer, // the exchange server could not be reached
            Refused   // the server refused the row's statement
        };
        Fate fate = Fate::Written;
        Error error = {};
    };
    // Renames folder + name (folder ends with "/") with the prefix of its
    // fault and writes the form's issue row under the chosen sheet
    // (sheetId, 0 when none is chosen). An error when the file could not
    // be renamed: nothing else is done.
    Result<IssueRow> setAside(const QString& folder, const QString& name, const OnlineTestFileName& file,
                              bool testListed, qint64 sheetId);

private:
    std::optional<Connection> m_server;
};

} // namespace vendrel
