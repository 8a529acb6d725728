#pragma once
// A framed panel with a caption bar along its top ("Actions", "Report").
// Children are placed in the panel's own coordinates, the bar included.
#include <QString>
#include <QWidget>

class CaptionPanel : public QWidget {
public:
    static constexpr int kBarHeight = 22;
    explicit CaptionPanel(const QString& caption, QWidget* parent = nullptr);
    const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
