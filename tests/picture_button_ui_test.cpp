/*
 * Drives PictureButton through Qt Test. It covers the per-byte blend of the hover and rest
 * pictures, picture conversion and sizing, and the fade from level 100 (rest) to 0 (hover) on a 40
 * ms timer. Most fade tests call FadeTick by hand so every level is predictable, and one lets the
 * real timer run. The rest cover pressing, dragging off and back, the Enabled and Supported flags,
 * and modal results on dialogs. Each test builds its own Fixture, shown and exposed, so synthetic
 * mouse events reach the button.
 */
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "window/controls/picture_button.h"

namespace {

// Defaults to RGB888, the format the button converts its pictures to.
QImage Solid(int w, int h, QColor c, QImage::Format f = QImage::Format_RGB888) {
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

QImage Pixel(int b0, int b1, int b2) {
    QImage img(1, 1, QImage::Format_RGB888);
    uchar* p = img.scanLine(0);
    // The three bytes are written straight into memory, so the expected blends below can be
    // checked byte for byte.
    p[0] = uchar(b0), p[1] = uchar(b1), p[2] = uchar(b2);
    return img;
}

void Enter(QWidget* w) {
    // The event carries local, window and global positions; (5, 5) lies inside the button.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A button with three distinct 80x36 pictures, shown so that it gets real mouse input.
struct Fixture {
    QWidget host;
    PictureButton* btn;
    QImage rest = Solid(80, 36, QColor(200, 100, 0));
    QImage hover = Solid(80, 36, QColor(0, 100, 201));
    QImage down = Solid(80, 36, QColor(10, 20, 30));
    // The three images are initialised before the constructor body runs, so the setters receive
    // them; the host owns the button as its Qt parent and deletes it.
    Fixture() : btn(new PictureButton(&host)) {
        host.resize(300, 200);
        btn->move(50, 50);
        btn->setPic(rest);
        btn->setPicUp(hover);
        btn->setPicDown(down);
        host.show();
        // Waits for the window to be exposed so that QTest mouse events reach a mapped widget.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
};

}  // namespace

class IceButtonTest : public QObject {
    Q_OBJECT
private slots:
    void blend_data() {
        QTest::addColumn<QImage>("rest");
        QTest::addColumn<QImage>("hover");
        QTest::addColumn<int>("level");
        QTest::addColumn<QImage>("expected");
        // Each byte is (rest*level + hover*(100-level))/100 with the remainder dropped. At level
        // 90, 200*90/100 = 180 and 201*10/100 = 20.1, which becomes 20. At level 33, 99*33 +
        // 100*67 = 9967, which gives 99.
        QTest::newRow("level 50") << Pixel(200, 100, 0) << Pixel(0, 100, 201) << 50 << Pixel(100, 100, 100);
        QTest::newRow("level 90") << Pixel(200, 100, 0) << Pixel(0, 100, 201) << 90 << Pixel(180, 100, 20);
        QTest::newRow("level 100 is rest") << Pixel(200, 100, 0) << Pixel(0, 100, 201) << 100 << Pixel(200, 100, 0);
        QTest::newRow("level 0 is hover") << Pixel(200, 100, 0) << Pixel(0, 100, 201) << 0 << Pixel(0, 100, 201);
        QTest::newRow("remainder dropped") << Pixel(255, 1, 99) << Pixel(0, 0, 100) << 33 << Pixel(84, 0, 99);
    }
    void blend() {
        QFETCH(QImage, rest);
        QFETCH(QImage, hover);
        QFETCH(int, level);
        QFETCH(QImage, expected);
        QImage frame;
        // BlendPictures takes hover before rest and writes into frame.
        BlendPictures(frame, hover, rest, level);
        QCOMPARE(frame.format(), QImage::Format_RGB888);
        QCOMPARE(frame, expected);
    }

    // Rows are padded to four bytes; every pixel of an odd width must be blended.
    void blendClipsToCommonAreaAndReusesFrame() {
        QImage frame;
        // The frame covers only the area common to both pictures: 7x3 and 5x4 give 5x3. White and
        // black at level 50 give 127, from 127.5 truncated.
        BlendPictures(frame, Solid(7, 3, Qt::white), Solid(5, 4, Qt::black), 50);
        QCOMPARE(frame.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) QCOMPARE(frame.pixelColor(x, y), QColor(127, 127, 127));
        const uchar* bits = frame.constBits();
        BlendPictures(frame, Solid(7, 3, Qt::white), Solid(5, 4, Qt::black), 40);
        // The unchanged bits pointer shows a same-sized blend reuses the existing frame buffer.
        QCOMPARE(frame.constBits(), bits);
        BlendPictures(frame, QImage(), Solid(5, 4, Qt::black), 40);
        QVERIFY(frame.isNull());
    }

    void picturesAreConvertedAndPicSetsSize() {
        PictureButton btn;
        QImage argb = Solid(30, 30, QColor(0, 0, 0, 0), QImage::Format_ARGB32);
        argb.setPixelColor(1, 1, QColor(255, 0, 0));
        // Transparent ARGB32 pixels become the palette's Window colour on conversion to RGB888,
        // while the opaque pixel keeps its red; Indexed8 input also ends up as RGB888.
        btn.setPic(argb);
        btn.setPicUp(Solid(30, 30, Qt::green, QImage::Format_Indexed8));
        // Only setPic sizes the button.
        QCOMPARE(btn.size(), QSize(30, 30));
        QCOMPARE(btn.Pic().format(), QImage::Format_RGB888);
        QCOMPARE(btn.PicUp().format(), QImage::Format_RGB888);
        QCOMPARE(btn.Pic().pixelColor(1, 1), QColor(255, 0, 0));
        QCOMPARE(btn.Pic().pixelColor(0, 0), btn.palette().color(QPalette::Window));
        // PicUp and PicDown never resize.
        btn.setPicUp(Solid(80, 36, Qt::red));
        QCOMPARE(btn.size(), QSize(30, 30));
        QCOMPARE(btn.property("Enabled").toBool(), true);
        // A new button starts enabled and at fade level 100, showing rest.
        QCOMPARE(btn.FadeLevel(), 100);
    }

    // Script: E enter, L leave, t one timer tick. Levels: FadeLevel after each tick.
    void fade_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<bool>("running");
        // Entering sets a step of -10, so ten ticks reach 0. The eleventh tick holds at 0, and the
        // timer is no longer active by the end.
        QTest::newRow("enter from rest") << "E" + QString(11, 't')
            << QList<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0} << false;
        QTest::newRow("leave after full fade") << "E" + QString(11, 't') + "L" + QString(11, 't')
            << QList<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0,
                          10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100} << false;
        // Leaving at level 40 flips the step to +10, so the levels climb back. After six ticks
        // reach 100 the timer is still active, because in the full runs above it stops only on the
        // tick after an end is reached.
        QTest::newRow("reverse mid-fade") << "E" + QString(6, 't') + "L" + QString(6, 't')
            << QList<int>{90, 80, 70, 60, 50, 40, 50, 60, 70, 80, 90, 100} << true;
        // Leaving while already at rest leaves the level at 100 and the timer inactive.
        QTest::newRow("leave from rest stops at once") << "Lt" << QList<int>{100} << false;
    }
    void fade() {
        QFETCH(QString, script);
        QFETCH(QList<int>, levels);
        QFETCH(bool, running);
        Fixture f;
        // The timer beats every 40 ms and stays idle until the pointer enters.
        QCOMPARE(f.btn->FadeTimer().interval(), 40);
        QVERIFY(!f.btn->FadeTimer().isActive());
        QList<int> seen;
        for (QChar op : script) {
            if (op == 'E') Enter(f.btn);
            if (op == 'L') Leave(f.btn);
            if (op == 't') {
                // Calling FadeTick directly makes each level independent of real timing.
                f.btn->FadeTick();
                seen << f.btn->FadeLevel();
                // At either end, the picture shown is the plain hover or rest image rather than a
                // blend.
                if (f.btn->FadeLevel() == 0) QCOMPARE(f.btn->ShownPicture(), f.hover);
                if (f.btn->FadeLevel() == 100) QCOMPARE(f.btn->ShownPicture(), f.rest);
            }
        }
        QCOMPARE(seen, levels);
        QCOMPARE(f.btn->FadeTimer().isActive(), running);
    }

    // Turning back mid-fade keeps the timer's beat rather than restarting it: the next
    // frame is due no later than it was (restarted, it would be a full 40 ms away).
    void reversalKeepsTheRunningTimer() {
        Fixture f;
        Enter(f.btn);
        // The test waits 20 ms into the first 40 ms interval. The leave and re-enter must keep
        // that same timer going, so less than 30 ms remains, where a restart would leave a full
        // 40.
        QTest::qSleep(20);
        Leave(f.btn);
        Enter(f.btn);
        QVERIFY(f.btn->FadeTimer().isActive());
        QCOMPARE(f.btn->FadeStep(), 10);
        QVERIFY2(f.btn->FadeTimer().remainingTime() < 30, qPrintable(QString::number(f.btn->FadeTimer().remainingTime())));
    }

    void timerDrivesTheFadeAndStops() {
        Fixture f;
        Enter(f.btn);
        QVERIFY(f.btn->FadeTimer().isActive());
        // Ten 40 ms ticks must finish well within three seconds, and the timer must then stop
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!f.btn->FadeTimer().isActive(), 3000);
        QCOMPARE(f.btn->FadeLevel(), 0);
        QCOMPARE(f.btn->ShownPicture(), f.hover);
        // grab() renders the widget, confirming that the hover colour is what gets painted.
        QCOMPARE(f.btn->grab().toImage().pixelColor(10, 10), QColor(0, 100, 201));
    }

    void pressWhileHoveredFreezesThenClickPrecedesPicUp() {
        Fixture f;
        QSignalSpy down(f.btn, &PictureButton::mouseDown), up(f.btn, &PictureButton::mouseUp);
        Enter(f.btn);
        f.btn->FadeTick();
        f.btn->FadeTick();
        // After two ticks the level is 80. The press stops the fade there, shows the down picture
        // and emits mouseDown once.
        QTest::mousePress(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(f.btn->Pressed());
        QVERIFY(!f.btn->FadeTimer().isActive());
        QCOMPARE(f.btn->FadeLevel(), 80);
        QCOMPARE(f.btn->ShownPicture(), f.down);
        QCOMPARE(down.count(), 1);
        QImage shownAtClick;
        // Recording the picture at clicked time shows that clicked fires while the down picture is
        // still shown, before hover returns.
        connect(f.btn, &PictureButton::clicked, this, [&] { shownAtClick = f.btn->ShownPicture(); });
        QTest::mouseRelease(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(shownAtClick, f.down);
        QCOMPARE(f.btn->ShownPicture(), f.hover);
        QCOMPARE(f.btn->FadeLevel(), 80);
        QVERIFY(!f.btn->Pressed());
        QCOMPARE(up.count(), 1);
    }

    void quickClickThenLeaveEndsAtRest() {
        // Pointer in, pressed and released before the first fade tick, then out.
        Fixture f;
        Enter(f.btn);
        // Pressed and released before any tick, the level is still 100, yet hover is shown because
        // the pointer is inside.
        QTest::mouseClick(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.btn->FadeLevel(), 100);
        QCOMPARE(f.btn->ShownPicture(), f.hover);
        Leave(f.btn);
        // Ticks by hand, at most 20 times, until the timer stops; the fade must end on rest.
        for (int i = 0; i < 20 && f.btn->FadeTimer().isActive(); ++i) f.btn->FadeTick();
        QVERIFY(!f.btn->FadeTimer().isActive());
        QCOMPARE(f.btn->ShownPicture(), f.rest);
    }

    void quickPressDraggedOffEndsAtRest() {
        // Pointer in, pressed before the first fade tick, dragged off and released there.
        Fixture f;
        Enter(f.btn);
        QTest::mousePress(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.btn->ShownPicture(), f.down);
        // Dragging off while pressed counts as leaving, so the fade back to rest runs after the
        // release.
        QTest::mouseMove(f.btn, QPoint(150, 10));
        QTest::mouseRelease(f.btn, Qt::LeftButton, {}, QPoint(150, 10));
        for (int i = 0; i < 20 && f.btn->FadeTimer().isActive(); ++i) f.btn->FadeTick();
        QVERIFY(!f.btn->FadeTimer().isActive());
        QCOMPARE(f.btn->ShownPicture(), f.rest);
    }

    void pressMoveOffReleaseIsNoClick() {
        Fixture f;
        QSignalSpy clicked(f.btn, &PictureButton::clicked), left(f.btn, &PictureButton::mouseLeave);
        Enter(f.btn);
        QTest::mousePress(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(f.btn, QPoint(150, 10));
        // Dragging off emits mouseLeave once and turns the step to +10 with the timer running,
        // even while the button is held. The release outside then gives no click and no second
        // leave.
        QCOMPARE(left.count(), 1);
        QVERIFY(!f.btn->MouseInside());
        QCOMPARE(f.btn->FadeStep(), -10);
        QVERIFY(f.btn->FadeTimer().isActive());
        QTest::mouseRelease(f.btn, Qt::LeftButton, {}, QPoint(150, 10));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(left.count(), 1);
        QVERIFY(!f.btn->Pressed());
    }

    void returningWhilePressedShowsPicDown() {
        Fixture f;
        Enter(f.btn);
        QTest::mousePress(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(f.btn, QPoint(150, 10));
        // Returning while still pressed shows the down picture again, and a release inside counts
        // as a click.
        QTest::mouseMove(f.btn, QPoint(20, 10));
        QVERIFY(f.btn->MouseInside());
        QCOMPARE(f.btn->ShownPicture(), f.down);
        QSignalSpy clicked(f.btn, &PictureButton::clicked);
        QTest::mouseRelease(f.btn, Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(clicked.count(), 1);
    }

    void enabledFalseIgnoresPressButStillFades() {
        Fixture f;
        // The flag leaves Qt's own enabled state on, so events still arrive. Entering and fading
        // still work, but a press gives no mouseDown and no click; mouseUp still fires once.
        f.btn->setEnabledFlag(false);
        QVERIFY(f.btn->isEnabled());
        QSignalSpy clicked(f.btn, &PictureButton::clicked), down(f.btn, &PictureButton::mouseDown),
            up(f.btn, &PictureButton::mouseUp), entered(f.btn, &PictureButton::mouseEnter);
        Enter(f.btn);
        QCOMPARE(entered.count(), 1);
        QVERIFY(f.btn->FadeTimer().isActive());
        QTest::mouseClick(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(down.count(), 0);
        QVERIFY(f.btn->FadeTimer().isActive());
        QCOMPARE(up.count(), 1);
        QCOMPARE(f.btn->ShownPicture(), f.hover);
    }

    void unsupportedKeepsRestButClicks() {
        Fixture f;
        // With Supported off the rest picture stays and no enter, leave, down or up signal fires,
        // yet clicked still does.
        f.btn->setSupported(false);
        QSignalSpy clicked(f.btn, &PictureButton::clicked), down(f.btn, &PictureButton::mouseDown),
            up(f.btn, &PictureButton::mouseUp), entered(f.btn, &PictureButton::mouseEnter),
            left(f.btn, &PictureButton::mouseLeave);
        Enter(f.btn);
        QTest::mouseClick(f.btn, Qt::LeftButton, {}, QPoint(10, 10));
        Leave(f.btn);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(down.count() + up.count() + entered.count() + left.count(), 0);
        QVERIFY(!f.btn->FadeTimer().isActive());
        QCOMPARE(f.btn->ShownPicture(), f.rest);
    }

    void modalResultEndsModalDialog() {
        QDialog dialog;
        auto* btn = new PictureButton(&dialog);
        btn->setPic(Solid(30, 30, Qt::blue));
        btn->setModalResult(1);
        // The click is queued to run once exec's event loop has started. If the click fails to end
        // the dialog, the 5-second timer ends it with 99, so the test fails instead of hanging.
        QTimer::singleShot(0, btn, [btn] { QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(5, 5)); });
        QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(99); });
        QCOMPARE(dialog.exec(), 1);
    }

    void modalResultOnModelessDialogIsOnlyRecorded() {
        QDialog dialog;
        auto* btn = new PictureButton(&dialog);
        btn->setPic(Solid(30, 30, Qt::blue));
        btn->setModalResult(7);
        // Opened with show() rather than exec(), the dialog only records the result 7 and stays
        // visible.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 7);
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot, feeding the rows of each _data
// slot to its matching test.
QTEST_MAIN(IceButtonTest)
#include "picture_button_ui_test.moc"
