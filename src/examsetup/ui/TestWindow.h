#pragma once

#include "core/MessagePresenter.h"
#include "examsetup/TestSaving.h"

#include <QWidget>

#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace vendrel {

// The test definition window (TEST): the operator gives a test its
// identifier, date, title and layout and maps up to five subjects onto the
// layout's questions; the list on the right loads a stored test for editing.
//
// New-test mode (the identifier box enabled) and edit mode (a listed test
// loaded, the box disabled) follow the window's commands: Save, Clear,
// Delete and Remove mapping.
class TestWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TestWindow(QWidget* parent = nullptr);
    ~TestWindow() override;

    // Commands.
    void saveTest();
    void clearForNewTest(); // CLEAR: list rebuilt, window cleared
    void deleteTest();
    void removeMapping();
    // Loads the test of a row of the list (as a click on it does).
    void loadTestOfRow(int row);
    // Opens the subject list of the preferences window, then clears.
    void editSubjects();

    // State the commands rely on.
    bool newTestMode() const;
    int seriesDigits() const { return m_seriesDigits; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SubjectRow
    {
        QComboBox* subject = nullptr;
        QLineEdit* subjectId = nullptr;
        QLineEdit* count = nullptr;
        QLineEdit* maxMarks = nullptr;
        QLineEdit* cutOff = nullptr;
        QLineEdit* note = nullptr;
        // A stored subject that the row's list no longer holds: the row keeps
        // it as its subject, showing no name, until another is chosen.
        std::optional<qint64> unlistedSubject;
    };

    void buildControls();
    void applyLanguage();
    void loadTestList();
    void clearEntries();
    void loadLayoutList();
    void loadSubjectList();
    void showLayoutQuestions();
    void sortByColumn(int column);

    // Row rules; code that changes a row's values calls them itself.
    void onSubjectChanged(int row);
    void onCountChanged(int row);
    void onMaxMarksChanged(int row);
    void setSubject(int row, std::optional<qint64> subjectId);
    std::optional<qint64> subjectOf(int row) const;
    void setLayout(std::optional<qint64> sheetId);
    std::optional<qint64> chosenLayout() const;

    TestEntry entryOfWindow() const;
    void focusEntry(EntryField field, int row);
    void showMessage(int number, const QString& english);
    MessageAnswer ask(int number, const QString& english, int captionNumber = 0,
                      const QString& captionEnglish = {});
    void showHelp();

    int m_seriesDigits = 0;
    bool m_spaceKey = false;
    bool m_activationHooked = false;
    bool m_loadingList = false;
    QString m_sortText;
    std::optional<qint64> m_savedLayout; // the tag of m_layout

    QLabel* m_title = nullptr;
    QFrame* m_frame = nullptr;
    QLineEdit* m_testId = nullptr;
    QLineEdit* m_series = nullptr;
    QLineEdit* m_dateText = nullptr;
    QLineEdit* m_testTitle = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_layout = nullptr;
    QLabel* m_layoutQuestions = nullptr;
    QLabel* m_subjectHead = nullptr;
    QToolButton* m_addEdit = nullptr;
    std::array<SubjectRow, 5> m_rows;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_listCaption = nullptr;
    QTableWidget* m_list = nullptr;
    QFrame* m_buttons = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vendrel
