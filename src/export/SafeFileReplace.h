#pragma once

#include "platform/Error.h"

#include <QString>

namespace vendrel::exports {

// A file written under a hidden temporary name beside its target and put in
// place by one rename once complete, so that a failed or stopped export
// leaves the old target as it was. Without commit the temporary file is
// removed when this goes out of scope.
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
};

// The file of `folder` whose name equals `fileName` ignoring case, or an
// empty text when there is none.
QString findFileIgnoringCase(const QString& folder, const QString& fileName);

// The error of a file that cannot be written, naming it.
Error cannotWrite(const QString& path, const QString& why);

} // namespace vendrel::exports
