#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;

namespace platform::ui {

enum class Icon { None, Stop, Exclamation, Question, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// One message box as it was shown.
struct MessageRecord {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

// An open-file picker. The filter uses the "description|pattern" form, e.g.
// "Access database (*.mdb)|*.mdb". fileName goes in as the picker's current
// name and comes back as the chosen full path; on a cancel it stays as it was.
struct FileRequest {
    QString title;
    QString filter;
    QString initialFolder;
    QString fileName;
    // When set, a cancel throws platform::Failure instead of returning false.
    bool cancelIsFailure = false;
};

// One file picker as it was shown (its request before the answer).
struct FileRecord {
    QString title;
    QString filter;
    QString initialFolder;
    QString fileNameBefore;
};

// Message boxes and file/printer dialogs. Windows and GUI-free code reach
// them only through dialogs(), so tests can answer them from a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual Answer message(const QString& text, Buttons buttons, Icon icon,
                           const QString& title) = 0;
    // Returns true when a file was chosen. A cancel returns false with the
    // request's fileName unchanged, or throws when cancelIsFailure is set.
    virtual bool openFile(FileRequest& request) = 0;
    // Shows the printer dialog for printer; false on a cancel.
    virtual bool printDialog(QPrinter& printer) = 0;
};

// The dialogs in use: the Qt ones unless a test installed others.
Dialogs& dialogs();
// Installs d (not owned); nullptr goes back to the Qt dialogs.
void setDialogs(Dialogs* d);

// Qt's name-filter form of a "description|pattern;pattern|..." filter.
QString qtFileFilter(const QString& filter);

// Where the file dialog opens: the previous pick, else the initial folder or,
// when that is missing, its nearest existing parent.
QString fileDialogStart(const FileRequest& request);

// The real dialogs: plain-text QMessageBox, QFileDialog, QPrintDialog.
class QtDialogs : public Dialogs {
public:
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    bool openFile(FileRequest& request) override;
    bool printDialog(QPrinter& printer) override;
};

// Answers from a script, records every box and picker. A box or picker that
// nobody scripted answers with a default (Cancel, or Ok for an Ok-only box)
// and is listed in unexpected(); onUnexpected, when set, is called too so a
// test framework can fail the test at once.
class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Installs itself as dialogs() for its lifetime.
    void install();

    void expectMessage(Answer answer);
    void setNextAnswer(Answer answer) { expectMessage(answer); }
    // The next file picker chooses fileName (a full path).
    void setNextFileName(const QString& fileName);
    // The next file picker is cancelled.
    void setNextFileCancel();
    // The next printer dialog is accepted (true) or cancelled (false).
    void setNextPrint(bool accept);

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    bool openFile(FileRequest& request) override;
    bool printDialog(QPrinter& printer) override;

    const QList<MessageRecord>& messages() const { return m_messages; }
    const QList<FileRecord>& files() const { return m_files; }
    int printDialogs() const { return m_prints; }
    // Descriptions of boxes and pickers that came without a scripted answer.
    const QStringList& unexpected() const { return m_unexpected; }
    // Scripted answers that nobody used.
    int pendingAnswers() const;
    void clear();

    std::function<void(const QString&)> onUnexpected;

private:
    void fail(const QString& what);

    QList<Answer> m_answers;
    struct FileAnswer {
        bool cancel = false;
        QString fileName;
    };
    QList<FileAnswer> m_fileAnswers;
    QList<bool> m_printAnswers;
    QList<MessageRecord> m_messages;
    QList<FileRecord> m_files;
    int m_prints = 0;
    QStringList m_unexpected;
    bool m_installed = false;
    Dialogs* m_previous = nullptr;
};

} // namespace platform::ui
