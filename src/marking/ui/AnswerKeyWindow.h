#pragma once

#include "core/AskText.h"
#include "core/MessagePresenter.h"
#include "marking/AnswerKeyStore.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vendrel {

// The answer-key window "ANSWER": the operator enters a test (typed into
// the test-ID box with Enter, or chosen in the test list), types or pastes
// its key question by question in the key grid, chooses each question's
// marking scheme, and runs the commands on the key as a whole: clearing it,
// copying the test with its questions shuffled (and its question paper),
// and opening the tagging, marking-scheme, option-marks, question-link and
// scaled-score windows. Accepted keys are written at once.
class AnswerKeyWindow : public QWidget
{
    Q_OBJECT
public:
    // Indexes of the command buttons.
    enum Command
    {
        PrintAnswers = 1,
        ClearAnswers = 2,
        CopyTest = 4,
        ManageTags = 5,
        ClearWindow = 6,
        ScoringSchemes = 7,
        OptionWiseMarks = 8
    };

    explicit AnswerKeyWindow(QWidget* parent = nullptr);
    ~AnswerKeyWindow() override;

    // Questions the window asks outside its message box; tests replace them.
    // The answer of the new test identifier's input box; nothing when cancelled.
    AskText askText;
    // The question document chosen in the open dialog; empty when cancelled.
    std::function<QString(const QString& current)> askDocument;
    // Opens a written question paper for the operator.
    std::function<void(const QString& file)> openDocument;

    // The test shown: the test-ID box's text.
    QString testIdText() const;
    // True when the last test-ID entry refused the identifier.
    bool testEntryRefused() const { return m_testError; }
    // The key rows the grid shows.
    const QList<marking::KeyRow>& keyRows() const { return m_rows; }
    bool gridBound() const { return m_gridBound; }
    const marking::AnswerKeySettings& settings() const { return m_settings; }

    // The test-ID entry (Enter in the test-ID box).
    void enterTestId();
    // Runs a command button.
    void runCommand(int index);
    // Reads the settings and reloads the key grid (each activation).
    void activate();
    // Checks and writes the typed key of a grid row; false when refused.
    bool commitTypedKey(int row, const QString& text);
    // Pastes a key from the clipboard into the entered test (Ctrl+V on the grid).
    void pasteKeyFromClipboard();
    // Gives a question the marking scheme of that id.
    void chooseScheme(int row, int qtypeId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void applyLanguage();
    void fillTestList();
    void onTestChosen(int index);
    void loadKeyGrid();
    void showKeyRows();
    void checkSheet(int sheetId);
    void resetWindow();
    bool requireTest(std::optional<int>* testId);
    void showSchemeList(int row);
    void hideSchemeList();
    void layOutColumns();
    void moveToNextQuestion();
    void clearAnswers();
    void createCopy();
    void createDocument(qint64 testId);
    void browseDocument();
    void openQuestionLinking();
    void openTagging();
    void openOptionMarks();
    void printAnswers();
    // The key sheet: the test's layout with the key's bubbles filled, previewed like a report.
    void printKeySheet();
    MessageAnswer say(int number, const QString& english, MessageButtons buttons = MessageButtons::Ok,
                      MessageIcon icon = MessageIcon::Warning, const QString& caption = {});
    void sayFailure(const char* tag, const Error& error);

    marking::AnswerKeySettings m_settings;
    QList<marking::KeyRow> m_rows;
    bool m_gridBound = false;
    bool m_testError = false;
    bool m_loadingGrid = false;
    std::optional<int> m_sheetId; // the entered test's layout, as the layout list binds it
    bool m_activationHooked = false;

    QLineEdit* m_testBox = nullptr;
    QComboBox* m_testList = nullptr;
    QTableWidget* m_grid = nullptr;
    QListWidget* m_schemeList = nullptr;
    QLineEdit* m_document = nullptr;
    QCheckBox* m_shuffle = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_scaledScore = nullptr;
    QPushButton* m_linking = nullptr;
    QPushButton* m_printKeySheet = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_close = nullptr;
    QList<QPushButton*> m_commands; // by index (null where none)
    QList<QLabel*> m_labels;        // by index
};

} // namespace vendrel
