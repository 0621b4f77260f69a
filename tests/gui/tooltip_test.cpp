// Hints on a real X display: resting the pointer on a lamp after a run shows
// its finding in Qt's own tooltip. The echo comes from the fake system; the
// controller query goes to the simulator on loopback.
#include <QCursor>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "Unit1.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "gui_support.h"

namespace {
// linkwart-device on a free port of 127.0.0.1, stopped with the object.
class Device {
  public:
    explicit Device(const QStringList& options) {
        const QString ready = dir_.filePath(QStringLiteral("port"));
        process_.start(QStringLiteral(LINKWART_DEVICE),
                       QStringList{"--port", "0", "--ready-file", ready} + options);
        QFile file(ready);
        for (int i = 0; i < 100 && file.size() == 0; ++i) QTest::qWait(50);
        if (file.open(QIODevice::ReadOnly)) port_ = file.readAll().trimmed().toInt();
    }
    ~Device() {
        process_.terminate();
        process_.waitForFinished();
    }
    int Port() const { return port_; }

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
}  // namespace

class TooltipTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        os::fake::Reset();
        os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
        form = std::make_unique<TForm1>();
        form->Show();
        // Qt shows tooltips of the active window only; with no window
        // manager on the display, the test makes it active itself.
        QWidget* window = WindowOf(*form);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup() {
        QToolTip::hideText();
        form.reset();
    }

    void lampShowsItsFinding_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QStringList>("deviceOptions");  // empty: no device, nothing listens
        QTest::addColumn<bool>("routerUnreachable");
        QTest::addColumn<QStringList>("expected");
        const QStringList router{"198.18.0.1", "nicht erreichbar"};
        QTest::newRow("echo lamp, router: host unreachable")
            << "ALed4" << QStringList() << true << router;
        QTest::newRow("echo label, router: host unreachable")
            << "Label5" << QStringList() << true << router;
        QTest::newRow("controller lamp, silent device")
            << "ALed5" << QStringList{"--silent"} << false << QStringList{"1000 ms"};
        QTest::newRow("controller lamp, reply Abcde")
            << "ALed5" << QStringList{"--reply", "4162636465"} << false
            << QStringList{"41 62 63 64 65"};
    }
    void lampShowsItsFinding() {
        QFETCH(QString, control);
        QFETCH(QStringList, deviceOptions);
        QFETCH(bool, routerUnreachable);
        QFETCH(QStringList, expected);
        if (routerUnreachable) {
            os::fake::Current().icmp.status = os::IP_DEST_HOST_UNREACHABLE;  // 11003
            os::fake::Current().icmp.from = *os::ParseDottedDecimal("198.18.0.1");
        }
        std::unique_ptr<Device> device;
        if (deviceOptions.isEmpty()) {
            form->IdUDPClient80.SetPort(UnusedLoopbackPort());
        } else {
            device = std::make_unique<Device>(deviceOptions);
            QVERIFY(device->Port() != 0);
            form->IdUDPClient80.SetPort(device->Port());
        }
        form->Edit1.SetText("127.0.0.1");
        form->Button1Click();

        // The pointer comes from a bare spot of the window (so Qt sees a move
        // even where the last case left the real pointer on this very spot),
        // then the real pointer moves onto the control and rests there.
        QWidget* widget = WidgetOf(*form, control);
        QVERIFY(widget != nullptr);
        QTest::mouseMove(WindowOf(*form), QPoint(2, 2));
        QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        for (const QString& words : expected)
            QVERIFY2(QToolTip::text().contains(words), qPrintable(QToolTip::text()));
    }

  private:
    std::unique_ptr<TForm1> form;
};

QTEST_MAIN(TooltipTest)
#include "tooltip_test.moc"
