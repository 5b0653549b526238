/*
 * Builds the shell's popup menus as children of one widget that is never shown on screen, and
 * gives out menus and actions by index. The constructor does all the building: fixed tables feed
 * the download and support menus, and database rows feed the two question bank menus. The
 * translate methods later replace captions on the existing actions, and for the design menu also
 * record which block the next click refers to. Clicks open a web page or are passed on through
 * onDownloadSheetLayouts and onDesignAction.
 */
#include "shell/ShellMenus.h"

#include "core/QuestionBankLocation.h"

#include "core/Database.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/MessagePresenter.h"
#include "core/RunState.h"
#include "shell/ShellActions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace vendrel {

namespace {

// A QPointer turns null when the widget is destroyed, for instance by a parent, so instance()
// never returns a dangling pointer.
QPointer<ShellMenus>& current()
{
    static QPointer<ShellMenus> menus;
    return menus;
}

const char* const AddressProperty = "vendrelAddress";

} // namespace

// A row holds the index, the language text number, the English caption and the page path. The
// index is a key and not a position: the fourth row has index 11. Text number 0 keeps the English
// caption, and a null page selects the sheet layout download.
const QVector<ShellMenus::Entry>& ShellMenus::supportEntries()
{
    // Index -1 marks a separator.
    static const QVector<Entry> entries{
        {0, 1368, "Online Support Utility", "/downloads/remote-support"},
        {1, 1369, "Support Webpage", "/support.htm"},
        {-1, 0, nullptr, nullptr},
        {11, 1370, "DUZ Demo Video", "/videos/introduction"},
        {12, 135, "DUZ Printing Guide", "/guides/printing-guide.pdf"},
        {13, 136, "DUZ Scanning Guide", "/guides/scanning-guide.pdf"},
        {14, 137, "DUZ User Guide", "/guides/user-guide.pdf"},
        {-1, 0, nullptr, nullptr},
        {21, 1371, "QPG User Guide", "/guides/question-paper-guide.pdf"},
        {22, 1372, "QPG Demo Video", "/videos/question-paper"},
        {-1, 0, nullptr, nullptr},
        {31, 1373, "Sample Data For Practice", "/downloads/sample-data.zip"},
        // Opens no address: the main window downloads the installation's
        // layouts in place of the local ones (no language text of its own).
        {32, 0, "Download Sheet Layouts", nullptr},
    };
    return entries;
}

// Unlike the support table, the indexes other than -1 must run from 0 without gaps in row order,
// because downloadAction uses them as list positions. Index 3 stands in the fifth row but is the
// fourth action appended, so a new row in the middle means renumbering those after it.
const QVector<ShellMenus::Entry>& ShellMenus::downloadEntries()
{
    static const QVector<Entry> entries{
        // The program's update and set-up packages.
        {0, 1354, "Program Update", "/downloads/update"},
        {1, 1355, "Full Setup", "/downloads/setup"},
        {2, 1356, "Report Templates", "/downloads/report-templates"},
        {-1, 0, nullptr, nullptr},
        // Other utilities.
        {3, 1357, "Image Folder Utility", "/downloads/image-folder-utility"},
        {4, 1358, "Sheet Printing Utility", "/downloads/sheet-printing-utility"},
        {5, 1359, "Result Publishing Utility", "/downloads/result-publishing-utility"},
        {-1, 0, nullptr, nullptr},
        // Add-ons for recognition and sheet design.
        {6, 1360, "OCR Language Data", "/downloads/ocr-language-data"},
        {7, 1361, "ICR Models", "/downloads/icr-models"},
        {8, 1362, "Sheet Layout Pack", "/downloads/sheet-layouts"},
        {9, 1363, "Design Clip Art", "/downloads/clip-art"},
        {-1, 0, nullptr, nullptr},
        // System installers and database drivers.
        {10, 1364, "Runtime Libraries", "/downloads/runtime"},
        {11, 1365, "Database Drivers", "/downloads/database-drivers"},
        {12, 1366, "Server Client Tools", "/downloads/server-client"},
        {13, 1367, "Scanner Drivers", "/downloads/scanner-drivers"},
    };
    return entries;
}

ShellMenus::ShellMenus(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OMRMENUS"));
    setAttribute(Qt::WA_DontShowOnScreen);
    buildDownloadMenu();
    buildSupportMenu();
    m_qbank = new QMenu(QStringLiteral("Question Bank"), this);
    m_qbank->setObjectName(QStringLiteral("QBANK0"));
    m_paper = new QMenu(QStringLiteral("Generate Paper"), this);
    m_paper->setObjectName(QStringLiteral("QBANK4"));
    buildDesignMenu();
    // Comes last because it fills m_qbank and m_paper, which must exist by then.
    build();
}

ShellMenus::~ShellMenus()
{
    // Cleared before the base destructors run, so that instance() cannot give out a half-destroyed
    // object. A ShellMenus that was constructed directly leaves the shared one alone.
    if (current() == this) current() = nullptr;
}

ShellMenus* ShellMenus::instance()
{
    // Created without a parent, so nothing here deletes it. If it is deleted elsewhere, the next
    // call builds a new one and reads the location rows again.
    if (!current()) current() = new ShellMenus();
    return current();
}

void ShellMenus::buildDownloadMenu()
{
    m_downloads = new QMenu(QStringLiteral("Downloads"), this);
    m_downloads->setObjectName(QStringLiteral("SETNGCHK16"));
    for (const Entry& e : downloadEntries()) {
        if (e.index < 0) {
            m_downloads->addSeparator();
            continue;
        }
        QAction* a = m_downloads->addAction(QString::fromUtf8(e.english));
        a->setObjectName(QStringLiteral("SETNGDWN%1").arg(e.index));
        a->setProperty(AddressProperty, QString::fromUtf8(e.page));
        // Only the path is stored on the action; the site in front of it is looked up at the time
        // of the click.
        connect(a, &QAction::triggered, this, [this, a] { openAddress(addressOf(a)); });
        m_downloadEntries.append(a);
    }
}

void ShellMenus::buildSupportMenu()
{
    m_support = new QMenu(QStringLiteral("Support"), this);
    m_support->setObjectName(QStringLiteral("SETNGCHK17"));
    for (const Entry& e : supportEntries()) {
        if (e.index < 0) {
            m_support->addSeparator();
            continue;
        }
        QAction* a = m_support->addAction(QString::fromUtf8(e.english));
        a->setObjectName(QStringLiteral("SETNGSUP%1").arg(e.index));
        if (e.page) {
            a->setProperty(AddressProperty, QString::fromUtf8(e.page));
            connect(a, &QAction::triggered, this, [this, a] { openAddress(addressOf(a)); });
        } else {
            connect(a, &QAction::triggered, this, &ShellMenus::onDownloadSheetLayouts);
        }
        // Stored under the table's index, since the support indexes have gaps.
        m_supportEntries.insert(e.index, a);
    }
}

void ShellMenus::buildDesignMenu()
{
    m_design = new QMenu(QStringLiteral("Design"), this);
    m_design->setObjectName(QStringLiteral("mnuDesign0"));
    // These captions stand until translateDesignMenu replaces them; the order must stay the same
    // there, and the position is also the number onDesignAction reports.
    const char* captions[] = {"Delete", "Bring to Front", "Send to Back"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = m_design->addAction(QString::fromUtf8(captions[i]));
        a->setObjectName(QStringLiteral("mnuSubDesign%1").arg(i));
        // The loop index is copied, but caption and tag are read at the click. translateDesignMenu
        // must therefore run before the menu is shown, or the action reports the previous block.
        connect(a, &QAction::triggered, this,
                [this, i] { emit onDesignAction(i, m_designCaption, m_designTag); });
        m_designEntries.append(a);
    }
}

void ShellMenus::build()
{
    // The location menus reflect the rows of this moment and are not rebuilt during the run.
    auto rs = database().openRecordset(QStringLiteral("SELECT * FROM T000MASTER WHERE MSTID=701 ORDER BY ID"),
                                       runState().dataConnection);
    if (!rs) {
        // A list that cannot be read is no empty list: the menus stay as
        // they are, not disabled, and the failure is told as an error.
        messageBox().reportError(
            QStringLiteral("ERROR#%1\r%2").arg(rs.error().number).arg(rs.error().description));
        return;
    }
    // With no locations there is nothing to choose, so both menus are disabled; the action lists
    // stay empty and their getters return null.
    if (rs->recordCount() == 0) {
        m_qbank->setEnabled(false);
        m_paper->setEnabled(false);
        return;
    }
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        // Separators go into the lists too, so location n sits at position 2n: three rows give
        // five entries, with locations at 0, 2 and 4. Both lists grow in step, so one index means
        // the same location in either menu.
        if (!m_qbankEntries.isEmpty()) {
            m_qbankEntries.append(m_qbank->addSeparator());
            m_paperEntries.append(m_paper->addSeparator());
        }
        const QString name = rs->text(QStringLiteral("NAME"));
        const QVariant id = rs->value(QStringLiteral("ID"));
        QAction* q = m_qbank->addAction(name);
        q->setData(id);
        QAction* p = m_paper->addAction(name);
        p->setData(id);
        m_qbankEntries.append(q);
        m_paperEntries.append(p);
    }
    rs->close();
}

QMenu* ShellMenus::settingsMenu(int index) const
{
    // The accepted numbers are those in the object names, SETNGCHK16 and SETNGCHK17; another index
    // gives null.
    return index == 16 ? m_downloads : index == 17 ? m_support : nullptr;
}

QMenu* ShellMenus::questionBankMenu(int index) const
{
    // As in settingsMenu, the numbers follow the object names, QBANK0 and QBANK4.
    return index == 0 ? m_qbank : index == 4 ? m_paper : nullptr;
}

QMenu* ShellMenus::designMenu(int index) const
{
    return index == 0 ? m_design : nullptr;
}

QAction* ShellMenus::supportAction(int index) const
{
    // A lookup by key: 11 finds the demo video, while 2 finds nothing and gives null.
    return m_supportEntries.value(index, nullptr);
}

QAction* ShellMenus::downloadAction(int index) const
{
    return index >= 0 && index < m_downloadEntries.size() ? m_downloadEntries[index] : nullptr;
}

QAction* ShellMenus::questionBankAction(int index) const
{
    // An odd index returns a separator, as build() stores those in the list as well.
    return index >= 0 && index < m_qbankEntries.size() ? m_qbankEntries[index] : nullptr;
}

QAction* ShellMenus::generatePaperAction(int index) const
{
    return index >= 0 && index < m_paperEntries.size() ? m_paperEntries[index] : nullptr;
}

QAction* ShellMenus::designAction(int index) const
{
    return index >= 0 && index < m_designEntries.size() ? m_designEntries[index] : nullptr;
}

QUrl ShellMenus::addressOf(QAction* action) const
{
    if (!action) return {};
    const QString page = action->property(AddressProperty).toString();
    // An action without a stored page, such as the sheet layout download, gives an empty QUrl,
    // which openAddress ignores as invalid.
    return page.isEmpty() ? QUrl() : makerPage(page);
}

void ShellMenus::translateSupportMenu()
{
    for (const Entry& e : supportEntries()) {
        // Skips separators and the entry with text number 0, which keeps its English caption.
        if (e.index >= 0 && e.text > 0)
            if (QAction* a = supportAction(e.index))
                a->setText(languageText(e.text, QString::fromUtf8(e.english)));
    }
}

void ShellMenus::translateDownloadMenu()
{
    for (const Entry& e : downloadEntries()) {
        if (e.index >= 0)
            if (QAction* a = downloadAction(e.index))
                a->setText(languageText(e.text, QString::fromUtf8(e.english)));
    }
}

void ShellMenus::translateDesignMenu(const QString& kind, const QString& index, const QString& blockName)
{
    // Kept for onDesignAction, which passes both values on when an entry is clicked.
    m_designCaption = kind;
    m_designTag = index;
    m_design->setTitle(kind);

    const QString name = blockName.toUpper();
    // The defaults serve block names not listed below. The comparison uses the upper-cased name,
    // so "Form ID" matches "FORM ID" and selects text 469.
    int number = 405;
    QString english = QStringLiteral("Delete Block");
    if (name == QLatin1String("IMAGE")) {
        number = 466;
        english = QStringLiteral("Delete Image");
    } else if (name == QLatin1String("LABEL")) {
        number = 463;
        english = QStringLiteral("Delete Label");
    } else if (name == QLatin1String("QUESTION")) {
        number = 471;
        english = QStringLiteral("Delete Question");
    } else if (name == QLatin1String("FORM ID")) {
        number = 469;
        english = QStringLiteral("Delete Form ID");
    } else if (name == QLatin1String("TEST ID")) {
        number = 470;
        english = QStringLiteral("Delete Test ID");
    }
    m_designEntries[0]->setText(languageText(number, english));
    m_designEntries[1]->setText(languageText(477, QStringLiteral("Bring to Front")));
    m_designEntries[2]->setText(languageText(478, QStringLiteral("Send to Back")));
}

int ShellMenus::openQuestionBank(LocationChoice which)
{
    const QuestionBankOpening opening = QuestionBankLocation::open(which);
    // Stored before the result is checked, so a folder that comes with a failed opening also
    // replaces GQBANKPATH.
    if (!opening.folder.isEmpty()) GQBANKPATH = opening.folder;
    if (opening.ok()) return opening.locationCount;
    // A critical failure is reported as an error, others as a plain message with the icon if one
    // is given. In each case the caller gets 0.
    if (opening.icon == MessageIcon::Critical)
        messageBox().reportError(opening.message);
    else if (opening.icon == MessageIcon::None)
        showPlainMessage(opening.message);
    else
        showPlainMessage(opening.message, MessageButtons::Ok, opening.icon);
    return 0;
}

} // namespace vendrel
