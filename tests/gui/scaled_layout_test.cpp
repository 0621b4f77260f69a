// At scale factor 2 (set by CTest) the controls double with the window
// (scale_test.sh checks the program's 482 x 642): the geometry Qt reports
// stays the layout's, and a lamp is drawn at twice its place.
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

#include "Unit1.h"
#include "expected_layout.h"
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
        const QSize client(expected_layout::kClientWidth, expected_layout::kClientHeight);
        QCOMPARE(window->size(), client);
        constexpr expected_layout::Control button = expected_layout::Named("Button1");
        constexpr expected_layout::Control lamp = expected_layout::Named("ALed4");
        QCOMPARE(WidgetOf(form, "Button1")->geometry(),
                 QRect(button.left, button.top, button.width, button.height));
        QCOMPARE(WidgetOf(form, "ALed4")->geometry(),
                 QRect(lamp.left, lamp.top, lamp.width, lamp.height));

        // What the X server holds: a grab of the window, pixel for pixel.
        form.ALed4.SetValue(true);
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        QCOMPARE(shot.size(), 2 * client);
        // The lit lamp's centre lies at twice its place; at its place lies none.
        const QPoint centre(lamp.left + lamp.width / 2, lamp.top + lamp.height / 2);
        QCOMPARE(shot.pixelColor(2 * centre), kGreen);
        QVERIFY(shot.pixelColor(centre) != kGreen);
    }
};

QTEST_MAIN(ScaledLayoutTest)
#include "scaled_layout_test.moc"
