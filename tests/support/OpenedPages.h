#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vendrel::test {

// Takes the pages the program asks the desktop to open with the given
// schemes, in place of a browser, for as long as it lives.
class OpenedPages : public QObject
{
    Q_OBJECT
public:
    explicit OpenedPages(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https")});
    ~OpenedPages() override;
    OpenedPages(const OpenedPages&) = delete;
    OpenedPages& operator=(const OpenedPages&) = delete;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};

} // namespace vendrel::test
