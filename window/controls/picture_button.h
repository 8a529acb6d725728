#pragma once
// PictureButton: a frameless picture button that cross-fades from its rest picture to its
// hover picture (ten frames, 40 ms apart) and shows a third picture while pressed.
//
// Pictures are kept as 24-bit images (QImage::Format_RGB888). Any other depth is
// converted on assignment; transparent parts are flattened onto the button's window
// colour. Pictures of different sizes are clipped: a fade frame covers only the
// area both the rest and the hover picture cover, and whatever it leaves uncovered
// shows the rest picture. The button takes the size of its rest picture, in the
// window's pixels: a picture drawn for a device pixel ratio of 2 keeps its detail.
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

// Writes into `target` the cross-fade of `rest` (weight `level`, 0..100) and `hover`
// (weight 100 - level), byte by byte: (rest * level + hover * (100 - level)) / 100,
// remainder dropped. The target becomes RGB888 and the size of the area both
// pictures cover, with the rest picture's device pixel ratio; it is reused without
// reallocation when it already has that shape.
void BlendPictures(QImage& target, const QImage& hover, const QImage& rest, int level);

class PictureButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(QImage Pic READ Pic WRITE setPic)
    Q_PROPERTY(QImage PicDown READ PicDown WRITE setPicDown)
    Q_PROPERTY(QImage PicUp READ PicUp WRITE setPicUp)
    Q_PROPERTY(bool Supported READ Supported WRITE setSupported)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledFlag)

public:
    explicit PictureButton(QWidget* parent = nullptr);
    ~PictureButton() override;

    int ModalResult() const { return modalResult_; }
    void setModalResult(int value) { modalResult_ = value; }

    const QImage& Pic() const { return pic_; }
    const QImage& PicDown() const { return picDown_; }
    const QImage& PicUp() const { return picUp_; }
    // Resizes the button to the picture and shows it at once.
    void setPic(const QImage& picture);
    // Stored only: nothing is drawn and the size stays.
    void setPicDown(const QImage& picture);
    void setPicUp(const QImage& picture);

    // False: the button keeps its rest picture and raises none of its four mouse
    // signals; clicks still work.
    bool Supported() const { return supported_; }
    void setSupported(bool value) { supported_ = value; }

    // The button's own enabled flag: false ignores presses (no click) without
    // greying or otherwise changing the look. Independent of QWidget::isEnabled().
    bool Enabled() const { return enabled_; }
    void setEnabledFlag(bool value) { enabled_ = value; }

    // State of the fade, for the window and for tests.
    int FadeLevel() const { return fadeLevel_; }
    int FadeStep() const { return fadeStep_; }
    bool MouseInside() const { return mouseInside_; }
    bool Pressed() const { return pressed_; }
    const QTimer& FadeTimer() const { return fadeTimer_; }
    // The picture on show: the rest, hover or pressed picture, or the last fade frame.
    const QImage& ShownPicture() const;

    // A press from elsewhere than the mouse (a screen reader): a click unless the
    // Enabled flag is cleared.
    void Press();

public slots:
    // One step of the cross-fade; driven by the 40 ms timer.
    void FadeTick();

signals:
    void clicked();
    void mouseEnter();
    void mouseLeave();
    void mouseDown(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void mouseUp(const QPoint& pos, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Hands ModalResult to the dialog the button sits on, then emits clicked().
    virtual void click();

private:
    enum class Shown { Rest, Hover, Down, Frame };
    void display(Shown what);
    void pointerEntered();
    void pointerLeft();
    void startFade();
    QImage normalised(const QImage& picture) const;

    bool mouseInside_ = false;
    QTimer fadeTimer_;
    bool pressed_ = false;
    bool clickBegun_ = false;
    QImage pic_;
    QImage picDown_;
    QImage picUp_;
    bool supported_ = true;
    int fadeLevel_ = 100;
    int fadeStep_ = 0;
    QImage fadeFrame_;
    bool enabled_ = true;
    int modalResult_ = 0;
    Shown shown_ = Shown::Rest;
};
