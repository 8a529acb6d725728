#pragma once
// The Result page: the report of the run in an editable memo.
#include <QWidget>

class CaptionPanel;
class QPlainTextEdit;

class ResultPage : public QWidget {
public:
    explicit ResultPage(QWidget* parent = nullptr);

    CaptionPanel* panel2;
    QPlainTextEdit* Memo1;
};
