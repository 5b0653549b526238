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
    // Renames folder + name (folder ends with "/") with the prefix of its
    // fault and writes the form's issue row. An error when the file could
    // not be renamed: nothing else is done. Otherwise whether the issue row
    // was written.
    Result<bool> setAside(const QString& folder, const QString& name, const OnlineTestFileName& file,
                          bool testListed);

private:
    std::optional<Connection> m_server;
};

} // namespace vendrel
