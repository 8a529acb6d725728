#pragma once
// The Result page: the report of the run in an editable memo, and on the report's
// caption bar Save Report… and the button that undoes the clean (the window runs it).
#include <QString>
#include <QWidget>

#include <functional>

class CaptionPanel;
class QPlainTextEdit;
class QPushButton;

class ResultPage : public QWidget {
public:
    explicit ResultPage(QWidget* parent = nullptr);

    // Adds `text` at the end of the memo, on lines of its own.
    void AppendToReport(const QString& text);
    // Writes the memo's text, as it stands, to a file the user picks.
    void SaveReport();
    // The file picker of Save Report…; returns an empty string when cancelled.
    // Replaceable in tests.
    std::function<QString(QWidget*)> reportPath;

    CaptionPanel* reportPanel;
    QPlainTextEdit* reportText;
    QPushButton* undoButton;  // "Undo this clean"; off until a clean can be undone
    QPushButton* saveReportButton;
};
