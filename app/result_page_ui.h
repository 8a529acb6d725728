#pragma once
// The Result page: the report of the run in an editable memo, and on the report's
// caption bar the button that undoes the clean (the window runs it).
#include <QWidget>

class CaptionPanel;
class QPlainTextEdit;
class QPushButton;

class ResultPage : public QWidget {
public:
    explicit ResultPage(QWidget* parent = nullptr);

    // Adds `text` at the end of the memo, on lines of its own.
    void AppendToReport(const QString& text);

    CaptionPanel* panel2;
    QPlainTextEdit* Memo1;
    QPushButton* undo;  // "Undo this clean"; off until a clean can be undone
};
