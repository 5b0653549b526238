#pragma once

#include "core/QuestionBankLocation.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVector>
#include <QWidget>

class QAction;
class QMenu;

namespace vendrel {

// The hidden window that owns the program's popup menus: Support and
// Downloads of the home screen, the question-bank location menus and the
// designer's context menu. It is never shown; callers pop its menus up at
// a point of their own. Created on first use; it lives as long as the main
// window (or until the program ends).
class ShellMenus : public QWidget
{
    Q_OBJECT

public:
    explicit ShellMenus(QWidget* parent = nullptr);
    ~ShellMenus() override;

    // The menus form of the run, created (and its location menus built) on first use.
    static ShellMenus* instance();

    // Top-level menus: settingsMenu(16) Downloads, settingsMenu(17) Support,
    // questionBankMenu(0) Question Bank, questionBankMenu(4) Generate Paper, designMenu(0) Design.
    QMenu* settingsMenu(int index) const;
    QMenu* questionBankMenu(int index) const;
    QMenu* designMenu(int index = 0) const;

    // Entries: Support by its index (0, 1, 11 to 14, 21, 22, 31, 32; null for
    // others), Downloads 0 to 13, the locations 0, 2, 4 ... (the entries in
    // between are separators), the design entries 0 to 2.
    QAction* supportAction(int index) const;
    QAction* downloadAction(int index) const;
    QAction* questionBankAction(int index) const;
    QAction* generatePaperAction(int index) const;
    QAction* designAction(int index) const;

    // The address an entry opens.
    QUrl addressOf(QAction* action) const;

    void translateSupportMenu();
    void translateDownloadMenu();
    // Remembers the element (kind as the menu's caption, index as its tag)
    // and sets the design entries' texts for the block name.
    void translateDesignMenu(const QString& kind, const QString& index, const QString& blockName);
    // Caption and tag of designMenu(0), as the designer copies them.
    QString designCaption() const { return m_designCaption; }
    QString designTag() const { return m_designTag; }

    // Opens the question bank of a location (QuestionBankLocation::open) and
    // tells the operator why when it does not open. Returns the number of
    // location rows read when it opened, else 0.
    int openQuestionBank(LocationChoice which);
    // The folder of the open question-bank location.
    QString GQBANKPATH;

    // The Support and Downloads entries: index, text number, English default, page.
    struct Entry
    {
        int index;
        int text;
        const char* english;
        const char* page;
    };
    static const QVector<Entry>& supportEntries();
    static const QVector<Entry>& downloadEntries();

signals:
    // A design entry was chosen: its index (0 delete, 1 bring to front, 2
    // send to back) with the element's kind and index.
    void onDesignAction(int index, const QString& kind, const QString& tag);
    // The Support entry "Download Sheet Layouts" was chosen.
    void onDownloadSheetLayouts();

private:
    void build();
    void buildSupportMenu();
    void buildDownloadMenu();
    void buildDesignMenu();

    QMenu* m_downloads = nullptr;
    QMenu* m_support = nullptr;
    QMenu* m_qbank = nullptr;
    QMenu* m_paper = nullptr;
    QMenu* m_design = nullptr;
    QMap<int, QAction*> m_supportEntries;
    QVector<QAction*> m_downloadEntries;
    QVector<QAction*> m_qbankEntries;
    QVector<QAction*> m_paperEntries;
    QVector<QAction*> m_designEntries;
    QString m_designCaption;
    QString m_designTag;
};

} // namespace vendrel
