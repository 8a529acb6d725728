#include "window/controls/picture_button.h"

#include <QAccessibleWidget>
#include <QDialog>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

void BlendPictures(QImage& target, const QImage& hover, const QImage& rest, int level) {
    level = std::clamp(level, 0, 100);
    const int w = std::min(hover.width(), rest.width());
    const int h = std::min(hover.height(), rest.height());
    if (w <= 0 || h <= 0) {
        target = QImage();
        return;
    }
    if (target.width() != w || target.height() != h || target.format() != QImage::Format_RGB888)
        target = QImage(w, h, QImage::Format_RGB888);
    target.setDevicePixelRatio(rest.devicePixelRatio());
    // Both sources are RGB888 by construction; convert defensively for direct callers.
    const QImage hv = hover.format() == QImage::Format_RGB888 ? hover : hover.convertToFormat(QImage::Format_RGB888);
    const QImage rs = rest.format() == QImage::Format_RGB888 ? rest : rest.convertToFormat(QImage::Format_RGB888);
    const int inverse = 100 - level;
    const int bytes = w * 3;
    for (int y = 0; y < h; ++y) {
        uchar* out = target.scanLine(y);
        const uchar* up = hv.constScanLine(y);
        const uchar* down = rs.constScanLine(y);
        for (int i = 0; i < bytes; ++i)
            out[i] = static_cast<uchar>((int(down[i]) * level + int(up[i]) * inverse) / 100);
    }
}

namespace {

// To a screen reader the button is a push button, named by its accessible name
// (the word on it is only a picture), that can be pressed by the same rules as a
// click: not while its own Enabled flag is cleared.
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!Button()->Enabled()) s.disabled = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) Button()->Press();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    PictureButton* Button() const { return static_cast<PictureButton*>(widget()); }
};

QAccessibleInterface* AccessibleFor(const QString& key, QObject* object) {
    if (key == QLatin1String("PictureButton") && object && object->isWidgetType())
        return new PictureButtonAccessible(static_cast<PictureButton*>(object));
    return nullptr;
}

}  // namespace

PictureButton::PictureButton(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(AccessibleFor), true);
    (void)accessible;
    fadeTimer_.setInterval(40);
    fadeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&fadeTimer_, &QTimer::timeout, this, &PictureButton::FadeTick);
    // Paints its whole rectangle itself and never takes a native window; it takes
    // the focus only where its owner allows (setFocusPolicy), then Space and Enter press it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(100, 100);
}

PictureButton::~PictureButton() = default;

QImage PictureButton::normalised(const QImage& picture) const {
    if (picture.isNull()) return QImage();
    if (picture.format() == QImage::Format_RGB888) return picture;
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB888);
    QImage flat(picture.size(), QImage::Format_RGB888);
    flat.setDevicePixelRatio(picture.devicePixelRatio());
    flat.fill(palette().color(QPalette::Window));
    QPainter p(&flat);
    p.drawImage(0, 0, picture);
    p.end();
    return flat;
}

void PictureButton::setPic(const QImage& picture) {
    pic_ = normalised(picture);
    if (!pic_.isNull()) resize(pic_.deviceIndependentSize().toSize());
    display(Shown::Rest);
}

void PictureButton::setPicDown(const QImage& picture) { picDown_ = normalised(picture); }
void PictureButton::setPicUp(const QImage& picture) { picUp_ = normalised(picture); }

const QImage& PictureButton::ShownPicture() const {
    switch (shown_) {
    case Shown::Hover: return picUp_;
    case Shown::Down: return picDown_;
    case Shown::Frame: return fadeFrame_;
    case Shown::Rest: break;
    }
    return pic_;
}

// An empty picture draws nothing: whatever was on show stays.
void PictureButton::display(Shown what) {
    const QImage& img = what == Shown::Hover ? picUp_ : what == Shown::Down ? picDown_
                      : what == Shown::Frame ? fadeFrame_ : pic_;
    if (img.isNull() && what != Shown::Rest) return;
    shown_ = what;
    update();
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QImage& img = ShownPicture();
    // Opaque widget: anything the picture leaves uncovered must be painted too.
    const QSizeF shown = img.deviceIndependentSize();
    if (shown.width() < width() || shown.height() < height()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (&img != &pic_) p.drawImage(0, 0, pic_);
    }
    p.drawImage(0, 0, img);
    if (hasFocus()) {
        // Dots in both black and white: the mark shows on light and dark pictures alike.
        const QRectF mark = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        p.drawRect(mark);
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.drawRect(mark);
    }
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) Press();
            return;
        default: QWidget::keyPressEvent(event);
    }
}

void PictureButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PictureButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PictureButton::FadeTick() {
    fadeLevel_ -= fadeStep_;
    if (fadeLevel_ > 100 || fadeLevel_ < 0) {
        fadeLevel_ = std::clamp(fadeLevel_, 0, 100);
        fadeTimer_.stop();
        // A press or click before the fade-in got going shows PicDown or PicUp at level
        // 100: without this the fade-out has no frame to draw and that look would stay.
        if (fadeLevel_ == 100 && shown_ != Shown::Rest) display(Shown::Rest);
        return;
    }
    BlendPictures(fadeFrame_, picUp_, pic_, fadeLevel_);
    display(Shown::Frame);
}

void PictureButton::pointerEntered() {
    if (!supported_ || mouseInside_) return;
    mouseInside_ = true;
    if (pressed_) {
        display(Shown::Down);
    } else {
        fadeStep_ = 10;
        startFade();
    }
    emit mouseEnter();
}

void PictureButton::pointerLeft() {
    if (!supported_ || !mouseInside_) return;
    mouseInside_ = false;
    fadeStep_ = -10;
    startFade();
    emit mouseLeave();
}

// A reversal mid-fade keeps the running timer's beat: restarting it would hold back
// the next frame, and a pointer jittering on the border would stall the fade.
void PictureButton::startFade() {
    if (!fadeTimer_.isActive()) fadeTimer_.start();
}

void PictureButton::enterEvent(QEnterEvent*) { pointerEntered(); }
void PictureButton::leaveEvent(QEvent*) { pointerLeft(); }

// While the button holds the mouse after a press, crossing its border is seen here
// rather than through enter and leave events.
void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (rect().contains(event->position().toPoint()))
        pointerEntered();
    else
        pointerLeft();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!enabled_) return;
    clickBegun_ = true;
    if (!supported_) return;
    pressed_ = true;
    if (mouseInside_) {
        fadeTimer_.stop();
        display(Shown::Down);
    }
    emit mouseDown(event->position().toPoint(), event->modifiers());
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool clicking = clickBegun_ && rect().contains(event->position().toPoint());
    clickBegun_ = false;
    if (clicking) {
        // The click may close (and so delete) the dialog the button sits on.
        QPointer<PictureButton> self(this);
        click();
        if (!self) return;
    }
    if (!supported_) return;
    pressed_ = false;
    if (mouseInside_) display(Shown::Hover);
    emit mouseUp(event->position().toPoint(), event->modifiers());
}

void PictureButton::Press() {
    if (enabled_) click();
}

void PictureButton::click() {
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        // A modal dialog ends with a nonzero result; a modeless one only records it.
        if (modalResult_ != 0 && dialog->isModal())
            dialog->done(modalResult_);
        else
            dialog->setResult(modalResult_);
    }
    emit clicked();
}
