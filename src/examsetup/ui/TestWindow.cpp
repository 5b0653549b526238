/*
 * Edits one test at a time, with its title, date, ID, sheet layout and up to five subject rows,
 * beside a list of the stored tests. Picking a list row empties the entries and fills them from
 * the database; saving gathers the widgets into one TestEntry, and the outcome of the save decides
 * what is reloaded, reported or focused. The subject rows form a chain in which a change in one
 * row empties the rows below it, so they have to be filled from the top down. Whether the ID box
 * is enabled tells a new test from a stored one. While lists are rebuilt in code, m_loadingList or
 * a signal blocker keeps the change handlers quiet.
 */
#include "examsetup/ui/TestWindow.h"

#include "core/ErrorLog.h"
#include "core/Language.h"
#include "core/MessageBox.h"
#include "core/RunState.h"
#include "core/ui/BusyCursor.h"
#include "core/ui/FormUtilities.h"
#include "core/ui/LangCaption.h"
#include "examsetup/TestCatalog.h"
#include "examsetup/TestDataRemoval.h"
#include "examsetup/TestSeries.h"
#include "examsetup/ui/EntryRules.h"
#include "shell/PreferencesRequest.h"
#include "shell/ShellActions.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace vendrel {

namespace {

// Places and sizes of the window are kept in twips, as the window was
// drawn; 15 twips make a pixel on a 96-dpi screen.
int px(int twips)
{
    // Integer division drops the remainder: 375 twips give 25 pixels, 1900 give 126.
    return twips / 15;
}
QRect twipRect(int left, int top, int width, int height)
{
    // The four values are converted one by one, so (120, 480, 6255, 6975) becomes (8, 32, 417,
    // 465).
    return QRect(px(left), px(top), px(width), px(height));
}

// Characters never typed into the identifier, counts and maximum boxes.
const QString kNumberRefused =
    QStringLiteral("`~!@#$%^&+-*/\\|:;?_()'{}[]<>=|.,abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
// The cut-off box also takes a sign and a decimal point.
const QString kCutOffRefused =
    QStringLiteral("`~!@#$%^&+*/\\|:;?_()'{}[]<>=|,abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");

// A list cell that sorts by its value, not its text.
class ListItem : public QTableWidgetItem
{
public:
    // The key is kept in Qt::UserRole next to the shown text. loadTestOfRow reads the test ID back
    // from the same role in column 0.
    ListItem(const QString& text, const QVariant& sortKey) : QTableWidgetItem(text)
    {
        setData(Qt::UserRole, sortKey);
    }
    // QTableWidget compares cells through this operator when it sorts, so an ID of 9 comes before
    // 10, although the text "10" comes before "9".
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(Qt::UserRole), b = other.data(Qt::UserRole);
        // A cell without a value is less than one with a value, and two such cells are equal,
        // which keeps the order consistent. Tests without a valid date therefore come first when
        // sorted ascending.
        if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
};

bool isNumberText(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

// Reads the program's own day from the run state in the system's short date format. Text that
// can't be parsed, or a day more than two days from the clock's, gives the clock's day instead: on
// 10 March, 8 March is taken and 7 March is not.
QDate programStartDay()
{
    const QDate today = QDate::currentDate();
    const QDate day = QLocale::system().toDate(runState().todayText, QLocale::ShortFormat);
    // A two-digit year reads as the 1900s: only a day near today is taken.
    if (day.isValid() && std::abs(day.daysTo(today)) <= 2) return day;
    return today;
}

// The geometry is in pixels already, so callers pass it through twipRect. The parent widget owns
// the box.
QLineEdit* lineEdit(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

// Gives a position but no size; applyLanguage fits the label to its text later and finds captions
// by the object name set here.
QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(px(left), px(top));
    return l;
}

} // namespace

// The controls have to exist before the font, the list and the captions are set, as each of these
// steps works on them.
TestWindow::TestWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TEST"));
    setWindowTitle(QStringLiteral("DEFINE TEST PANEL"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // This comes before the controls are built. Qt holds back the resize event of a hidden widget
    // until it is shown, so resizeEvent finds its controls in place.
    resize(px(15120), px(10215));
    buildControls();
    applyStandardFont(this);
    // Bold is added to a copy of the title's present font, after applyStandardFont has run, so the
    // rest of that font is kept.
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_layoutQuestions->setStyleSheet(QStringLiteral("color: rgb(65,105,225)"));
    // A smaller type where the form's would not fit a four-digit count
    // beside the layout's label.
    {
        QFont small = m_layoutQuestions->font();
        const QString widest = QStringLiteral("Total Questions in Layout: 9999");
        // Each step takes 5 percent off a point size, and twelve steps leave about 54 percent of
        // it. The limit ends the loop even if the text still does not fit the 150-pixel label.
        for (int step = 0;
             step < 12 && QFontMetrics(small).horizontalAdvance(widest) > m_layoutQuestions->width();
             ++step) {
            // pointSizeF is -1 for a font that was sized in pixels, so that kind is shrunk by one
            // pixel a step and kept at 1 or more.
            if (small.pointSizeF() > 0)
                small.setPointSizeF(small.pointSizeF() * 0.95);
            else
                small.setPixelSize(qMax(1, small.pixelSize() - 1));
        }
        m_layoutQuestions->setFont(small);
    }

    // Loading the window: each step is tried; a failure is logged at the end.
    m_seriesDigits = readSeriesDigits(runState().dataConnection);
    loadTestList();
    // Besides emptying the boxes, this reads the layout list and the subject list of the first
    // row.
    clearEntries();
    applyLanguage();
}

TestWindow::~TestWindow() = default;

// Creates the widgets under their Qt parents, which own them, and connects them. Positions inside
// the entry frame count from the frame's corner, not the window's. The object names of the labels
// and buttons are the keys by which applyLanguage finds them, so a renamed one would miss its
// caption.
void TestWindow::buildControls()
{
    m_title = label(this, QStringLiteral("lblTitle"),
                    QStringLiteral("ZER EVEDEZO   STEP 1 > DEFINE TEST PANEL"), 120, 120);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("FrameTest"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setGeometry(twipRect(120, 480, 6255, 6975));
    QWidget* f = m_frame;
    label(f, QStringLiteral("lblCreateTest"), QStringLiteral("CREATE TEST"), 120, 60);
    label(f, QStringLiteral("Label1_0"), QStringLiteral("TEST TITLE [DURATION]"), 120, 390);
    m_testTitle = lineEdit(f, QStringLiteral("Text1_3"), twipRect(120, 600, 6015, 315));
    label(f, QStringLiteral("Label1_8"), QStringLiteral("TEST DATE"), 120, 990);
    m_date = new QDateEdit(f);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setGeometry(twipRect(120, 1200, 1455, 315));
    label(f, QStringLiteral("Label1_6"), QStringLiteral("TEST ID"), 1680, 990);
    m_testId = lineEdit(f, QStringLiteral("Text1_0"), twipRect(1680, 1200, 735, 315));
    label(f, QStringLiteral("Label1_1"), QStringLiteral("SHEET LAYOUT"), 2520, 990);
    m_layout = new QComboBox(f);
    m_layout->setObjectName(QStringLiteral("DataComboSheet"));
    m_layout->setGeometry(twipRect(2520, 1200, 3615, 315));
    m_layoutQuestions = new QLabel(f);
    m_layoutQuestions->setObjectName(QStringLiteral("lblQuestionsIn"));
    m_layoutQuestions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Beside the layout's own label, up to the boxes' right edge.
    m_layoutQuestions->setGeometry(twipRect(3885, 990, 2250, 240));

    m_subjectHead = label(f, QStringLiteral("Label4_0"), QStringLiteral("SUBJECT/SECTION"), 120, 1710);
    m_addEdit = new QToolButton(f);
    m_addEdit->setObjectName(QStringLiteral("imgAddEdit"));
    m_addEdit->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_addEdit->setToolTip(QStringLiteral("Add or Edit Subject / Section"));
    m_addEdit->setAutoRaise(true);
    m_addEdit->setCursor(Qt::PointingHandCursor);
    m_addEdit->setGeometry(twipRect(1680, 1620, 300, 300));
    label(f, QStringLiteral("Label4_10"), QStringLiteral("QUESTIONS"), 4455, 1710);
    label(f, QStringLiteral("Label4_2"), QStringLiteral("CUT OFF"), 5460, 1710);

    // Each note box sits 420 twips, or 28 pixels, below its subject list: 1920 and 2340 in the
    // first row, 5325 and 5745 in the last.
    const int subjectTops[5] = {1920, 2775, 3630, 4470, 5325};
    const int noteTops[5] = {2340, 3195, 4050, 4890, 5745};
    for (int i = 0; i < 5; ++i) {
        SubjectRow& r = m_rows[i];
        r.subject = new QComboBox(f);
        r.subject->setObjectName(QStringLiteral("DataCombo2_%1").arg(i));
        r.subject->setGeometry(twipRect(120, subjectTops[i], 4215, 315));
        r.subject->installEventFilter(this);
        // Hidden behind the subject list, this box shows the row's subject ID as text.
        // entryOfWindow takes the ID from subjectOf, not from here.
        r.subjectId = lineEdit(f, QStringLiteral("Text2_%1").arg(i), twipRect(120, subjectTops[i], 915, 315));
        r.subjectId->hide();
        r.count = lineEdit(f, QStringLiteral("Text3_%1").arg(i), twipRect(4455, subjectTops[i], 915, 315));
        // The maximum is hidden and shares its place with the cut-off, but it still counts: it is
        // loaded, goes into the saved entry, and a change in it empties the cut-off.
        r.maxMarks = lineEdit(f, QStringLiteral("Text5_%1").arg(i), twipRect(5460, subjectTops[i], 675, 315));
        r.maxMarks->hide();
        r.cutOff = lineEdit(f, QStringLiteral("Text6_%1").arg(i), twipRect(5460, subjectTops[i], 675, 315));
        r.note = lineEdit(f, QStringLiteral("Text7_%1").arg(i), twipRect(120, noteTops[i], 6015, 315));
        r.subjectId->stackUnder(r.subject);
        r.maxMarks->stackUnder(r.cutOff);

        auto* countFilter = new KeyFilter(r.count, KeyFilter::Mode::Refuse, kNumberRefused);
        r.count->installEventFilter(countFilter);
        auto* maxFilter = new KeyFilter(r.maxMarks, KeyFilter::Mode::Refuse, kNumberRefused);
        r.maxMarks->installEventFilter(maxFilter);
        auto* cutFilter = new KeyFilter(r.cutOff, KeyFilter::Mode::Refuse, kCutOffRefused);
        r.cutOff->installEventFilter(cutFilter);
        auto* noteFilter = new KeyFilter(r.note, KeyFilter::Mode::Refuse, QStringLiteral("'"));
        r.note->installEventFilter(noteFilter);
        // The key filter lets a sign and a point through, so "-" or "1.2.3" can still be typed;
        // this check catches them on leaving. Empty text is allowed separately because
        // isNumberText refuses it.
        new LeaveCheck(
            r.cutOff, [](const QString& t) { return t.isEmpty() || isNumberText(t); },
            [this] { showMessage(387, QStringLiteral("INVALID VALUE!")); });
        // A note of 100 characters passes, one of 101 does not.
        new LeaveCheck(
            r.note, [](const QString& t) { return t.size() <= 100; },
            [this] { showMessage(387, QStringLiteral("INVALID VALUE!")); });

        // Runs for a choice made in the list itself; setSubject blocks the signal. A kept ID that
        // was missing from the list is dropped first, or subjectOf could go on returning it while
        // no entry is current.
        connect(r.subject, &QComboBox::currentIndexChanged, this, [this, i] {
            m_rows[i].unlistedSubject.reset();
            onSubjectChanged(i);
        });
        // textChanged is sent for setText and clear as well as for typing, so loading a test runs
        // the same row rules as entering it by hand.
        connect(r.count, &QLineEdit::textChanged, this, [this, i] { onCountChanged(i); });
        connect(r.maxMarks, &QLineEdit::textChanged, this, [this, i] { onMaxMarksChanged(i); });
    }

    auto* idFilter = new KeyFilter(m_testId, KeyFilter::Mode::Refuse, kNumberRefused);
    m_testId->installEventFilter(idFilter);
    // The series and date boxes stay hidden. The series comes from the loaded test and is passed
    // on when saving; the date text is written from the date box.
    m_series = lineEdit(this, QStringLiteral("Text1_1"), QRect());
    m_series->hide();
    m_dateText = lineEdit(this, QStringLiteral("Text1_2"), QRect());
    m_dateText->hide();
    for (QLineEdit* box : {m_testTitle, m_series, m_dateText}) {
        auto* quoteFilter = new KeyFilter(box, KeyFilter::Mode::Refuse, QStringLiteral("'"));
        // Qt calls the filter installed last first, so this window sees a key press before the
        // quote filter does.
        box->installEventFilter(quoteFilter);
        box->installEventFilter(this); // the trailing-blank rule
    }
    // The longest title that passes has 255 characters.
    new LeaveCheck(
        m_testTitle, [](const QString& t) { return t.size() < 256; },
        [this] { showMessage(387, QStringLiteral("INVALID VALUE!")); });

    m_save = new QPushButton(QStringLiteral("&SAVE TEST"), f);
    m_save->setObjectName(QStringLiteral("cmdSave_0"));
    m_save->setGeometry(twipRect(120, 6240, 1900, 600));
    m_delete = new QPushButton(QStringLiteral("&DELETE TEST"), f);
    m_delete->setObjectName(QStringLiteral("cmdSave_2"));
    m_delete->setGeometry(twipRect(2160, 6240, 1900, 600));
    m_remove = new QPushButton(QStringLiteral("REMOVE MAPPING"), f);
    m_remove->setObjectName(QStringLiteral("cmdRemove"));
    m_remove->setGeometry(twipRect(4200, 6240, 1900, 600));
    // Stays off until loadTestOfRow finds a test that has subjects; clearEntries turns it off
    // again.
    m_remove->setEnabled(false);

    m_listCaption = new QLabel(this);
    m_listCaption->setObjectName(QStringLiteral("DataGrid1Caption"));
    m_listCaption->setAlignment(Qt::AlignCenter);
    m_listCaption->setStyleSheet(QStringLiteral("background: rgb(65,105,225); color: white; padding: 3px"));
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("DataGrid1"));
    m_list->setColumnCount(5);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    // Column 1 holds the series. It is hidden, not left out, so the column numbers still match the
    // field names in sortByColumn.
    m_list->setColumnHidden(1, true);
    // Header clicks go to sortByColumn instead of the table's built-in sorting, which could move
    // rows while loadTestList is still filling their cells.
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);

    m_buttons = new QFrame(this);
    m_buttons->setObjectName(QStringLiteral("FrameBTN"));
    m_buttons->resize(px(2190), px(465));
    auto* help = new QToolButton(m_buttons);
    help->setObjectName(QStringLiteral("imgHelp"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Help"));
    help->setAutoRaise(true);
    help->setGeometry(twipRect(120, 0, 360, 360));
    m_clear = new QPushButton(QStringLiteral("&CLEAR"), m_buttons);
    m_clear->setObjectName(QStringLiteral("cmdSave_1"));
    m_clear->setGeometry(twipRect(570, 0, 1125, 360));
    m_close = new QPushButton(QStringLiteral("X"), m_buttons);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_close->setGeometry(twipRect(1800, 0, 375, 360));

    connect(m_layout, &QComboBox::currentIndexChanged, this, [this] { showLayoutQuestions(); });
    // The flag separates a row picked by the user from changes of the current cell caused by
    // rebuilding or sorting the list.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_loadingList) loadTestOfRow(row);
    });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, &TestWindow::sortByColumn);
    connect(m_save, &QPushButton::clicked, this, &TestWindow::saveTest);
    connect(m_clear, &QPushButton::clicked, this, &TestWindow::clearForNewTest);
    connect(m_delete, &QPushButton::clicked, this, &TestWindow::deleteTest);
    connect(m_remove, &QPushButton::clicked, this, &TestWindow::removeMapping);
    connect(m_addEdit, &QToolButton::clicked, this, &TestWindow::editSubjects);
    connect(help, &QToolButton::clicked, this, &TestWindow::showHelp);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // A label has no click signal, so the right button on the column head is caught in
    // eventFilter.
    m_subjectHead->installEventFilter(this);
}

// Looks each control up by its object name and skips a name that isn't found. A new control with a
// caption needs a row in this table, with the same name as in buildControls.
void TestWindow::applyLanguage()
{
    const struct
    {
        const char* name;
        int number;
        const char* english;
    } captions[] = {{"lblTitle", 876, "ZER EVEDEZO   STEP 1 > DEFINE TEST PANEL"},
                    {"lblCreateTest", 12, "CREATE TEST"},
                    {"Label1_0", 14, "TEST TITLE [DURATION]"},
                    {"Label1_1", 19, "SHEET LAYOUT"},
                    {"Label1_6", 178, "TEST ID"},
                    {"Label1_8", 177, "TEST DATE"},
                    {"Label4_0", 179, "SUBJECT/SECTION"},
                    {"Label4_10", 254, "QUESTIONS"},
                    {"Label4_2", 773, "CUT OFF"},
                    {"cmdSave_0", 321, "&SAVE TEST"},
                    {"cmdSave_1", 708, "&CLEAR"},
                    {"cmdSave_2", 319, "&DELETE TEST"},
                    {"cmdRemove", 775, "REMOVE MAPPING"}};
    for (const auto& c : captions)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(c.name)))
            setLanguageCaption(c.number, w, QString::fromLatin1(c.english));
    // Labels are fitted to their new text. The question count and the list caption are left out
    // because they have fixed places, set by buildControls and resizeEvent.
    for (QLabel* l : findChildren<QLabel*>())
        if (l != m_layoutQuestions && l != m_listCaption) l->adjustSize();
    // The count label joins a translated text and a number, so it is rebuilt here instead of going
    // through the table.
    showLayoutQuestions();
}

// ---- Lists ----

void TestWindow::loadTestList()
{
    // Set before the list is emptied: removing rows changes the current cell, which would
    // otherwise load a test over the entries. The list is read anew from the database, and the
    // entry boxes are left as they are.
    m_loadingList = true;
    m_list->clearContents();
    m_list->setRowCount(0);
    // With the remembered sort gone, the next click on any column head sorts ascending.
    m_sortText.clear();
    m_list->horizontalHeader()->setSortIndicatorShown(false);
    const QStringList heads{languageText(310, QStringLiteral("ID")), QStringLiteral("EXTYPE"),
                            languageText(121, QStringLiteral("DATE")),
                            languageText(14, QStringLiteral("TEST TITLE")),
                            languageText(254, QStringLiteral("QUESTIONS"))};
    m_list->setHorizontalHeaderLabels(heads);
    const auto tests = TestCatalog(runState().dataConnection).tests();
    // A failed read is logged and treated as no tests, leaving an empty list and a total of 0.
    if (!tests.ok()) logError(QStringLiteral("TEST-GDATA"), tests.error());
    const QList<TestListRow> rows = tests.ok() ? *tests : QList<TestListRow>();
    m_list->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TestListRow& t = rows[r];
        const QDate date = t.date.toDate();
        m_list->setItem(r, 0, new ListItem(QString::number(t.testId), t.testId));
        m_list->setItem(r, 1, new ListItem(t.series, t.series));
        // Without a valid date the cell is empty and its key null; with one, the key is the date
        // itself, so sorting follows the calendar and not the day-first text.
        m_list->setItem(
            r, 2,
            new ListItem(date.isValid() ? date.toString(QStringLiteral("dd-MMM-yyyy")) : QString(),
                         date.isValid() ? QVariant(date) : QVariant()));
        m_list->setItem(r, 3, new ListItem(t.title, t.title));
        m_list->setItem(r, 4, new ListItem(QString::number(t.questionCount), t.questionCount));
    }
    // No row is current after loading, so a click on the first row also counts as a change and
    // loads its test.
    m_list->setCurrentCell(-1, -1);
    m_list->clearSelection();
    m_list->setColumnWidth(0, px(1200));
    m_list->setColumnWidth(2, px(1200));
    m_listCaption->setText(languageText(772, QStringLiteral("SELECT THE TEST IN THE LIST BELOW TO EDIT")) +
                           QStringLiteral("     [ ") + languageText(260, QStringLiteral("TOTAL TEST:")) +
                           QLatin1Char(' ') + QString::number(rows.size()) + QStringLiteral(" ]"));
    m_loadingList = false;
}

// Clicking the same head again turns the order round. The first click on the date stores "EXDT
// Asc", the second finds that text and stores "EXDT Desc", the third is ascending again. Another
// column starts ascending, since its field name does not match.
void TestWindow::sortByColumn(int column)
{
    static const char* fields[] = {"EXID", "EXTYPE", "EXDT", "EXNAME", "QCNT"};
    // Keeps the index inside the five field names above.
    if (column < 0 || column > 4) return;
    const QString field = QString::fromLatin1(fields[column]);
    const bool descending = m_sortText == field + QStringLiteral(" Asc");
    m_sortText = field + (descending ? QStringLiteral(" Desc") : QStringLiteral(" Asc"));
    // Moving the rows must not load a test and overwrite what is being entered.
    m_loadingList = true;
    m_list->sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_list->horizontalHeader()->setSortIndicatorShown(true);
    m_list->horizontalHeader()->setSortIndicator(column,
                                                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_loadingList = false;
}

// Refills the layout list and leaves nothing chosen; after a failed read the list stays empty.
// Signals are blocked, so callers update the question count themselves.
void TestWindow::loadLayoutList()
{
    const QSignalBlocker block(m_layout);
    m_layout->clear();
    const auto layouts = TestCatalog(runState().dataConnection).layouts(runState().install.siteCode);
    if (!layouts.ok()) {
        logError(QStringLiteral("TEST-CLRTXT"), layouts.error());
        return;
    }
    for (const ChoiceEntry& e : *layouts)
        m_layout->addItem(e.text, e.value);
    // Adding the first entry to an empty combo box makes it current, so the choice has to be taken
    // back.
    m_layout->setCurrentIndex(-1);
}

void TestWindow::showLayoutQuestions()
{
    // The count stays 0 when no layout is chosen and also when it can't be read.
    qint64 count = 0;
    if (const auto sheet = chosenLayout()) {
        const auto n = TestCatalog(runState().dataConnection).layoutQuestionCount(*sheet);
        if (n.ok()) count = *n;
    }
    m_layoutQuestions->setText(languageText(259, QStringLiteral("Total Questions in Layout: ")) +
                               QString::number(count));
}

void TestWindow::loadSubjectList()
{
    // Finds the first row without a subject and fills that row's list, handing the IDs from the
    // rows above to the query. With subjects 7 and 12 in the first two rows, k ends at 2 and the
    // third list is filled.
    int k = 0;
    QList<qint64> taken;
    while (k < 5 && subjectOf(k)) {
        taken << *subjectOf(k);
        ++k;
    }
    // Five rows with subjects leave no list to fill.
    if (k == 5) return;
    const auto choices = TestCatalog(runState().dataConnection).subjectChoices(taken);
    if (!choices.ok()) {
        logError(QStringLiteral("TEST-LSTSUB"), choices.error());
        return;
    }
    QComboBox* list = m_rows[k].subject;
    m_rows[k].unlistedSubject.reset();
    // Clearing and refilling would otherwise send index changes and run onSubjectChanged in the
    // middle of the work.
    const QSignalBlocker block(list);
    list->clear();
    list->addItem(QString(), QVariant()); // the blank entry: no subject
    for (const ChoiceEntry& e : *choices)
        list->addItem(e.text, e.value);
    // The blank entry carries a null value, by which setSubject recognises it at index 0 and
    // subjectOf reports no subject.
    list->setCurrentIndex(0);
}

// ---- Row rules ----

std::optional<qint64> TestWindow::subjectOf(int row) const
{
    // With no current entry the answer is the ID setSubject kept because the list lacks it. A
    // stored subject missing from the list thus survives loading and saving.
    const QComboBox* list = m_rows[row].subject;
    if (list->currentIndex() < 0) return m_rows[row].unlistedSubject;
    const QVariant v = list->currentData();
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toLongLong();
}

// Chooses a subject in code and then applies the row rules. If ID 42 is not in the list, the index
// becomes -1 and 42 goes into unlistedSubject, where subjectOf finds it. Without an ID, the blank
// entry is chosen if the list has one.
void TestWindow::setSubject(int row, std::optional<qint64> subjectId)
{
    QComboBox* list = m_rows[row].subject;
    {
        const QSignalBlocker block(list);
        int index = -1;
        if (subjectId) {
            index = list->findData(*subjectId);
        } else if (list->count() > 0 && list->itemData(0).isNull()) {
            index = 0;
        }
        list->setCurrentIndex(index);
        m_rows[row].unlistedSubject = index < 0 ? subjectId : std::nullopt;
    }
    // The signal was blocked above, so the rules are run here, once, and also when the index did
    // not change.
    onSubjectChanged(row);
}

// Empties the row's count and note and then the rows below: setSubject on the next row calls back
// into this method until the last row is reached. A change in the second row thus clears the
// third, fourth and fifth. Callers that fill several rows must go from top to bottom.
void TestWindow::onSubjectChanged(int i)
{
    SubjectRow& r = m_rows[i];
    r.count->clear();
    onCountChanged(i); // also when the count was empty already
    r.count->setEnabled(false);
    r.note->clear();
    r.note->setEnabled(false);
    if (i < 4) {
        setSubject(i + 1, std::nullopt);
        m_rows[i + 1].subject->setEnabled(false);
    }
    // The lower rows are empty by now, so loadSubjectList lands on the row just below this one,
    // provided the rows above have subjects. For the fifth row there is nothing left to fill.
    if (subjectOf(i)) {
        loadSubjectList();
        r.count->setEnabled(true);
        r.note->setEnabled(true);
    }
}

// Any change of the count empties the maximum and the cut-off, which open again once a count is
// there. A count also opens the subject list of the next row, so rows are entered in order.
void TestWindow::onCountChanged(int i)
{
    SubjectRow& r = m_rows[i];
    r.maxMarks->clear();
    r.maxMarks->setEnabled(false);
    r.cutOff->clear();
    r.cutOff->setEnabled(false);
    if (!r.count->text().isEmpty()) {
        if (i < 4) m_rows[i + 1].subject->setEnabled(true);
        r.maxMarks->setEnabled(true);
        r.cutOff->setEnabled(true);
    }
}

// A cut-off does not outlive a change of the maximum, so code that sets both has to set the
// cut-off last.
void TestWindow::onMaxMarksChanged(int i)
{
    m_rows[i].cutOff->clear();
}

void TestWindow::setLayout(std::optional<qint64> sheetId)
{
    {
        // findData gives -1 for a layout that isn't in the list, and then nothing is chosen. The
        // signal is blocked so that the count is read once, by the call below, even if the index
        // stays the same.
        const QSignalBlocker block(m_layout);
        m_layout->setCurrentIndex(sheetId ? m_layout->findData(*sheetId) : -1);
    }
    showLayoutQuestions();
}

std::optional<qint64> TestWindow::chosenLayout() const
{
    const QVariant v = m_layout->currentData();
    if (m_layout->currentIndex() < 0 || !v.isValid()) return std::nullopt;
    return v.toLongLong();
}

// ---- Clearing and loading ----

void TestWindow::clearEntries()
{
    // Brings the window back to an empty new test. Enabling the ID box is what switches the mode,
    // so loadTestOfRow must disable it after calling this.
    for (QLineEdit* box : {m_testId, m_series, m_dateText, m_testTitle})
        box->clear();
    m_date->setDate(programStartDay());
    m_testId->setEnabled(true);
    m_remove->setEnabled(false);
    loadLayoutList();
    // loadLayoutList blocks the signal that would normally refresh the count.
    showLayoutQuestions();
    m_savedLayout.reset();
    // setSubject closes the count and note of a row but not its own subject list, so the lists are
    // disabled here and the first one is opened again after the loop.
    for (int i = 0; i < 5; ++i) {
        m_rows[i].subjectId->clear();
        setSubject(i, std::nullopt);
        m_rows[i].subject->setEnabled(false);
    }
    m_rows[0].subject->setEnabled(true);
    // Has to follow the clearing: the first row must be empty to be the one whose list is filled.
    loadSubjectList();
}

bool TestWindow::newTestMode() const
{
    // There is no separate flag; enabling or disabling the ID box changes the mode that saving,
    // deleting and removing a mapping go by.
    return m_testId->isEnabled();
}

void TestWindow::loadTestOfRow(int row)
{
    // The row is -1 when the list has no current cell.
    if (row < 0 || row >= m_list->rowCount() || !m_list->item(row, 0)) return;
    const qint64 testId = m_list->item(row, 0)->data(Qt::UserRole).toLongLong();
    clearEntries();
    m_rows[0].subject->setEnabled(true);
    m_testId->setEnabled(false);
    const auto loaded = TestCatalog(runState().dataConnection).loadTest(testId);
    if (!loaded.ok()) {
        logError(QStringLiteral("TEST-GRCNG"), loaded.error());
        return;
    }
    // The read went well but the test does not exist, for instance because it was deleted after
    // the list was read. The entries stay empty.
    if (!loaded->has_value()) return;
    const StoredTest& t = **loaded;
    m_testId->setText(QString::number(t.testId));
    m_series->setText(t.series);
    if (t.date.toDate().isValid()) {
        m_date->setDate(t.date.toDate());
        m_dateText->setText(t.date.toDate().toString(QStringLiteral("dd-MMM-yyyy")));
    }
    m_testTitle->setText(t.title);
    loadSubjectList();
    m_savedLayout.reset();
    // The stored layout ID is remembered apart from the choice, so it is kept even if the layout
    // list no longer contains it.
    if (t.layoutId) {
        setLayout(t.layoutId);
        m_savedLayout = t.layoutId;
    }
    if (!t.subjects.isEmpty()) m_remove->setEnabled(true);
    // The order inside a row matters: setSubject empties the count and the rows below, setting the
    // count empties the maximum and cut-off, and setting the maximum empties the cut-off. Each
    // subject also fills the list in which the next one is looked up. Subjects after the fifth are
    // not shown.
    for (int i = 0; i < t.subjects.size() && i < 5; ++i) {
        const StoredSubject& s = t.subjects[i];
        SubjectRow& r = m_rows[i];
        setSubject(i, s.subjectId);
        r.subjectId->setText(QString::number(s.subjectId));
        if (!s.questionCount.isNull()) r.count->setText(s.questionCount.toString());
        if (!s.maxMarks.isNull()) r.maxMarks->setText(s.maxMarks.toString());
        if (!s.cutOff.isNull()) r.cutOff->setText(s.cutOff.toString());
        if (!s.note.isNull()) r.note->setText(s.note.toString());
    }
}

void TestWindow::clearForNewTest()
{
    BusyCursor busy;
    loadTestList();
    clearEntries();
    m_testTitle->setFocus();
}

// ---- Commands ----

TestEntry TestWindow::entryOfWindow() const
{
    // Copies the widgets into a plain value, so the save works on a fixed state. It changes
    // nothing in the window.
    TestEntry e;
    e.newTest = newTestMode();
    e.testIdText = m_testId->text();
    e.seriesText = m_series->text();
    e.date = m_date->date();
    e.title = m_testTitle->text();
    // The chosen and the stored layout both go along, so that a changed layout can be told from an
    // unchanged one.
    e.layoutId = chosenLayout();
    e.savedLayoutId = m_savedLayout;
    for (int i = 0; i < 5; ++i) {
        const SubjectRow& r = m_rows[i];
        e.subjects[i].subjectId = subjectOf(i);
        e.subjects[i].choiceEnabled = r.subject->isEnabled();
        e.subjects[i].questionCount = r.count->text();
        e.subjects[i].maxMarks = r.maxMarks->text();
        e.subjects[i].cutOff = r.cutOff->text();
        e.subjects[i].note = r.note->text();
    }
    return e;
}

// A negative row means the field belongs to no row and nothing is focused; other rows must be
// below 5. A disabled box is skipped, as it can't take the focus.
void TestWindow::focusEntry(EntryField field, int row)
{
    QWidget* target = nullptr;
    switch (field) {
    case EntryField::Title:
        target = m_testTitle;
        break;
    case EntryField::TestId:
        target = m_testId;
        break;
    case EntryField::Layout:
        target = m_layout;
        break;
    case EntryField::Subject:
        target = row >= 0 ? m_rows[row].subject : nullptr;
        break;
    case EntryField::QuestionCount:
        target = row >= 0 ? m_rows[row].count : nullptr;
        break;
    case EntryField::CutOff:
        target = row >= 0 ? m_rows[row].cutOff : nullptr;
        break;
    case EntryField::Note:
        target = row >= 0 ? m_rows[row].note : nullptr;
        break;
    case EntryField::None:
        break;
    }
    if (target && target->isEnabled()) target->setFocus();
}

void TestWindow::saveTest()
{
    BusyCursor busy;
    m_dateText->setText(m_date->date().toString(QStringLiteral("dd-MMM-yyyy")));
    SaveContext context;
    context.seriesDigits = m_seriesDigits;
    context.dataFolder = runState().GDATAPATH;
    // Handed over as a callback, so the question can be asked in the middle of the save. Any
    // answer but Yes returns false.
    context.confirmMappingChange = [this] {
        return ask(805,
                   QStringLiteral("CHANGE IN SHEET LAYOUT OR SUBJECT MAPPING, ANSWER KEY AND MARKS WILL BE "
                                  "REMOVED, DO YOU WANT TO PROCEED ?")) == MessageAnswer::Yes;
    };
    const TestEntry entry = entryOfWindow();
    // The namespace is needed here: inside this class the plain name would find the member
    // function instead.
    const SaveOutcome o = vendrel::saveTest(runState().dataConnection, entry, context);
    // The hidden ID boxes are brought in line with the lists before the outcome is looked at, so
    // this happens for each kind of outcome.
    for (int i = 0; i < 5; ++i)
        m_rows[i].subjectId->setText(subjectOf(i) ? QString::number(*subjectOf(i)) : QString());
    switch (o.kind) {
    case SaveOutcome::Kind::Saved:
        loadTestList();
        clearEntries();
        m_testTitle->setFocus();
        return;
    case SaveOutcome::Kind::Cancelled:
        return;
    case SaveOutcome::Kind::Refused:
        // A test stored under a number it took itself is edited from here
        // on, so that saving again updates it instead of adding another.
        if (o.testStored && entry.newTest && entry.testIdText.trimmed().isEmpty()) {
            // If the ID box was empty and the test was stored as 57, the box now shows 57 and is
            // disabled, which makes newTestMode false for the next save.
            m_testId->setText(QString::number(o.testId));
            m_testId->setEnabled(false);
        }
        showMessage(o.messageNumber, o.english);
        if (o.clearTestId) m_testId->clear();
        // The focus is set after the message is closed, so the message box can't take it away
        // again.
        focusEntry(o.focus, o.focusRow);
        return;
    case SaveOutcome::Kind::Failed:
        logError(QStringLiteral("TEST-SAVE"), o.error);
        messageBox().warn(QStringLiteral("ERROR# ") + QString::number(o.error.number) + QLatin1Char('\n') +
                          o.error.description);
        return;
    }
}

void TestWindow::deleteTest()
{
    // The hourglass from the click to the end, its questions and messages included.
    BusyCursor busy;
    // Needs a test loaded from the list: the ID box must be disabled and its text a usable ID.
    // Otherwise the user is told to select a test.
    const auto testId = parseTestId(m_testId->text());
    if (newTestMode() || !testId) {
        showMessage(343, QStringLiteral("Select Test First!"));
        return;
    }
    if (ask(318, QStringLiteral("Do you want to delete this test?"), 319, QStringLiteral("Delete Test")) !=
        MessageAnswer::Yes)
        return;
    // Trouble with the data files is reported apart from the status. It brings a message, but the
    // entries and the list are still refreshed, because the deletion itself succeeded.
    bool filesFailed = false;
    const Status st = vendrel::deleteTest(runState().dataConnection, *testId, m_seriesDigits,
                                          runState().GDATAPATH, &filesFailed);
    if (!st.ok()) {
        logError(QStringLiteral("TEST-DELETE"), st.error());
        messageBox().warn(st.error().description);
        return;
    }
    if (filesFailed) showMessage(810, QStringLiteral("UNBALE TO DELETE EXTRACTED DATA FILE!"));
    clearEntries();
    loadTestList();
    m_testTitle->setFocus();
}

// Works on the loaded test and, unlike deleteTest, returns without a message when there is none.
// The button is normally off in that case.
void TestWindow::removeMapping()
{
    const auto testId = parseTestId(m_testId->text());
    if (newTestMode() || !testId) return;
    if (ask(811, QStringLiteral("DO YOU WANT TO DELETE MAPPING FOR TEST?")) != MessageAnswer::Yes) return;
    BusyCursor busy;
    bool filesFailed = false;
    const Status st = removeTestMapping(runState().dataConnection, *testId, m_seriesDigits,
                                        runState().GDATAPATH, &filesFailed);
    if (!st.ok()) {
        logError(QStringLiteral("TEST-REMOVE"), st.error());
        messageBox().warn(st.error().description);
        return;
    }
    if (filesFailed) showMessage(810, QStringLiteral("UNBALE TO DELETE EXTRACTED DATA FILE!"));
    // The list is read again and the entries emptied, so the test has to be picked once more to be
    // given new subjects.
    loadTestList();
    clearEntries();
    m_testTitle->setFocus();
}

void TestWindow::editSubjects()
{
    PreferencesRequest request;
    request.panel = 1;
    // Three quarters of this window, rounded down: 1008 by 681 pixels give 756 by 510.
    request.size = QSize(width() * 3 / 4, height() * 3 / 4);
    openPreferences(request, this);
    // Reads the layout list and the first subject list again, so edited subjects show up. Entries
    // not yet saved are dropped.
    clearEntries();
}

void TestWindow::showMessage(int number, const QString& english)
{
    messageBox().warn(languageText(number, english));
}

MessageAnswer TestWindow::ask(int number, const QString& english, int captionNumber,
                              const QString& captionEnglish)
{
    // A caption number of 0 means no caption of its own, and an empty one is passed on.
    const QString caption = captionNumber ? languageText(captionNumber, captionEnglish) : QString();
    return messageBox().show(languageText(number, english), caption, MessageButtons::YesNo,
                             MessageDefaultButton::First, MessageIcon::Question);
}

void TestWindow::showHelp()
{
    openAddress(makerPage(QStringLiteral("/webinfo/Help.aspx?ModuleId=21&TopID=113&GRP=DUZ")));
}

// ---- Events ----

void TestWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    // Keeps the buttons 8 pixels from the right and top edges.
    m_buttons->move(w - m_buttons->width() - px(120), px(120));
    // The list with its caption keeps its drawn place and takes the room
    // beside the entry frame.
    const int left = px(6480), top = px(600);
    // At a window size of 1008 by 681 the list gets 1008 - 417 - 24 = 567 pixels in width and 681
    // - 32 - 16 = 633 in height, caption included. A window smaller than the frame gives 0 instead
    // of a negative size.
    const int listWidth = std::max(0, w - m_frame->width() - px(360));
    const int listHeight = std::max(0, h - m_frame->y() - px(240));
    // The caption can't be higher than the whole area, so the height left for the table does not
    // fall below 0.
    const int captionHeight = std::min(listHeight, m_listCaption->sizeHint().height());
    m_listCaption->setGeometry(left, top, listWidth, captionHeight);
    m_list->setGeometry(left, top + captionHeight, listWidth, listHeight - captionHeight);
    // The list is built again for its new width, which also drops a sort.
    loadTestList();
}

void TestWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_testTitle->setFocus();
    // As a child window of the main window it is activated through its frame,
    // which gives the focus back to the box left last; the title takes it
    // after that.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_activationHooked) {
        // A window can be shown many times; the flag keeps the connection from being made again
        // each time.
        m_activationHooked = true;
        // The zero timer lets the activation finish first. Having this window as its context, it
        // is dropped if the window is destroyed before it fires.
        connect(sub, &QMdiSubWindow::aboutToActivate, this,
                [this] { QTimer::singleShot(0, this, [this] { m_testTitle->setFocus(); }); });
    }
}

bool TestWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The right mouse button on a subject list or its column head opens the subject list editor.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (watched == m_subjectHead) {
            // The editor opens from the event loop, after this mouse press has been dealt with,
            // and returning true keeps the press from the widget.
            QTimer::singleShot(0, this, &TestWindow::editSubjects);
            return true;
        }
        for (const SubjectRow& r : m_rows)
            if (watched == r.subject) {
                QTimer::singleShot(0, this, &TestWindow::editSubjects);
                return true;
            }
    }
    // A blank typed last in the title, the series or the date text keeps the focus there once.
    const bool textBox = watched == m_testTitle || watched == m_series || watched == m_dateText;
    if (textBox && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Holds for the latest key press in the three boxes, so a further key that types something
        // else takes the blank back.
        m_spaceKey = text == QLatin1String(" ");
    } else if (textBox && event->type() == QEvent::FocusOut && m_spaceKey) {
        // Reset before the focus returns, so that leaving the box a second time works.
        m_spaceKey = false;
        // The cast holds because textBox is true just for the three line edits. The guarded
        // pointer turns null if the box is destroyed before the timer fires.
        QPointer<QLineEdit> box(static_cast<QLineEdit*>(watched));
        QTimer::singleShot(0, this, [box] {
            if (box) box->setFocus();
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
