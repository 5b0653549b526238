#pragma once

#include <QString>

#include <functional>

namespace vendrel {

// Work that leaves files of its own in a folder while it runs (an export's
// hidden temporary and its journal, a restore's copies, a backup's new set)
// holds the folder's shared lock for as long as it runs. The lock (flock)
// goes with the process however it ends, so while the folder's exclusive
// lock is granted no work of any program runs there, and what such work
// left is a leftover of work that was killed.
class FolderWork
{
public:
    explicit FolderWork(const QString& folder);
    ~FolderWork();
    FolderWork(const FolderWork&) = delete;
    FolderWork& operator=(const FolderWork&) = delete;

private:
    int m_fd = -1;
};

// Runs `clean` while it holds the folder's exclusive lock; false, with
// nothing run, while some work holds the folder or where it cannot be
// locked (some network file systems).
bool whenNoWorkInFolder(const QString& folder, const std::function<void()>& clean);

// Removes the hidden temporaries (with their journals) that exports and
// merges killed in the middle left in `folder`, while no writer works
// there: ".<name>.<six letters or digits>" of the kinds of file they
// write, and what SQLite, the use lock or libzip add to such a name. Only
// the user's own regular files of exactly that form go.
void removeLeftoverExportFiles(const QString& folder);

} // namespace vendrel
