#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel::exports {

// A file written under a hidden temporary name beside its target
// (".<name>.XXXXXX") and put in place by one rename once complete, so that a
// failed or stopped export leaves the old target as it was. Without commit
// the temporary file is removed when this goes out of scope; the
// temporaries of a writer that was killed are removed by the next one that
// writes into the folder. The file put in place keeps the mode and the group
// of the one it replaces (when the group cannot be kept, nothing is
// replaced and the error says why); a new one has the mode the umask gives
// new files.
class TemporarySibling
{
public:
    explicit TemporarySibling(const QString& target);
    ~TemporarySibling();
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    // The temporary file (created empty), or why it could not be made.
    const QString& path() const { return m_path; }
    const QString& target() const { return m_target; }
    Status created() const { return m_created; }

    // Renames the temporary file over the target.
    Status commit();

private:
    QString m_target;
    QString m_path;
    Status m_created;
    bool m_committed = false;
    int m_folderFd = -1;        // holds the folder's shared lock
    unsigned m_newFileMode = 0; // the mode the temporary was created with
};

// The file of `folder` whose name equals `fileName` ignoring case, or an
// empty text when there is none.
QString findFileIgnoringCase(const QString& folder, const QString& fileName);

// The error of a file that cannot be written, naming it.
Error cannotWrite(const QString& path, const QString& why);

} // namespace vendrel::exports
