#pragma once

#include "marking/OptionMarks.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QProgressBar;
class QTableWidget;

namespace vendrel {

// The option-wise marks window "OPTIONMARK" (caption "OPTION-WISE MARKS")
// of one test: the grid of every option of the test's general questions
// with its mark, typed in and saved as a whole, and the entry panel that
// gives one mark to an option of one question, a range or a list of
// questions at once.
class OptionMarksWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OptionMarksWindow(qint64 testId, QWidget* parent = nullptr);
    ~OptionMarksWindow() override;

    // The one window of the program: the open one takes the test and reads
    // its grid and lists again (unsaved edits are dropped, as on every
    // activation); otherwise a new window for the test.
    static OptionMarksWindow* openFor(qint64 testId, QWidget* parent);

    qint64 testId() const { return m_testId; }
    // Reads the grid and the entry lists again; unsaved edits are dropped.
    void reload();
    // ADD, SAVE, DELETE ALL, CLEAR and the delete of Ctrl+Delete.
    void addMark();
    bool saveMarks();
    void deleteAll();
    void clearEntry();
    void deleteCurrentLine();
    // True while grid edits are not saved.
    bool hasUnsavedEdits() const { return m_changed; }
    const std::vector<marking::OptionMarkLine>& lines() const { return m_lines; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void applyLanguage();
    void fillGrid();
    void layOutColumns();
    void fillEntryLists();
    void markEdited(int row, int column);

    qint64 m_testId = 0;
    std::vector<marking::OptionMarkLine> m_lines;
    QList<qint64> m_questionNumbers;
    bool m_changed = false;
    bool m_filling = false;
    bool m_activationHooked = false;
    QMetaObject::Connection m_activation;
    QPointer<QMdiSubWindow> m_lastActive; // the child window active before, to tell a return

    QTableWidget* m_grid = nullptr;
    QButtonGroup* m_choice = nullptr;
    QComboBox* m_question = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_list = nullptr;
    QComboBox* m_option = nullptr;
    QComboBox* m_mark = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_save = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_clear = nullptr;
};

} // namespace vendrel
