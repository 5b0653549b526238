/*
 * Registers the object with QDesktopServices for each scheme, so that openUrl reaches its open
 * slot until the destructor unregisters the same schemes.
 */
#include "support/OpenedPages.h"

#include <QDesktopServices>

namespace vendrel::test {

OpenedPages::OpenedPages(const QStringList& schemes) : m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedPages::~OpenedPages()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace vendrel::test
