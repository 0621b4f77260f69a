// At scale factor 2 (set by CTest) the controls double with the window
// (scale_test.sh checks the program's 482 x 642): the geometry Qt reports
// stays the layout's, and a lamp is drawn at twice its place.
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

#include "Unit1.h"
#include "fake_os.h"
#include "gui_support.h"

class ScaledLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void windowAndLayoutDouble() {
        os::fake::Reset();
        TForm1 form;
        form.Show();
        QWidget* window = WindowOf(form);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowHandle()->devicePixelRatio(), 2.0);
        QCOMPARE(window->size(), QSize(241, 321));
        QCOMPARE(WidgetOf(form, "Button1")->geometry(), QRect(8, 280, 225, 33));
        QCOMPARE(WidgetOf(form, "ALed4")->geometry(), QRect(144, 224, 22, 14));

        // What the X server holds: a grab of the window, pixel for pixel.
        form.ALed4.SetValue(true);
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        QCOMPARE(shot.size(), QSize(482, 642));
        // The lit lamp's centre lies at twice its place; at its place lies none.
        QCOMPARE(shot.pixelColor(2 * 155, 2 * 231), kGreen);
        QVERIFY(shot.pixelColor(155, 231) != kGreen);
    }
};

QTEST_MAIN(ScaledLayoutTest)
#include "scaled_layout_test.moc"
