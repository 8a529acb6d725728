#pragma once
// A framed panel with a caption bar along its top ("Actions", "Report").
// Children are placed in the panel's own coordinates, the bar included.
#include <QString>
#include <QWidget>

class QPushButton;

class CaptionPanel : public QWidget {
public:
    static constexpr int kBarHeight = 22;
    explicit CaptionPanel(const QString& caption, QWidget* parent = nullptr);
    const QString& caption() const { return caption_; }
    // A push button of the pages' action panels: 75 x 25 at x 22, `y` from the top.
    QPushButton* AddButton(const char* name, const QString& text, int y);
    // A flat button on the caption bar, `width` wide with its right edge at `right`.
    QPushButton* AddBarButton(const char* name, const QString& text, int right, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
