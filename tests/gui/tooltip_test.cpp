// Hints on a real X display: resting the pointer on a lamp after a run shows
// its finding in Qt's own tooltip. The echo comes from the fake system; the
// controller query goes to the simulator on loopback.
#include <QCursor>
#include <QMouseEvent>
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

// Moves the real pointer and waits until Qt has seen it there. Without the
// wait, X may fold this move and the next into one, and Qt drops a move to
// the very point where it saw the pointer last: the case before may have
// left it on the same control.
class PointerMove : public QObject {
  public:
    explicit PointerMove(QPoint to) : to_(to) {
        qApp->installEventFilter(this);
        QCursor::setPos(to);
    }
    bool Arrived() {
        return QTest::qWaitFor([this] { return arrived_; }, 5000);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove &&
            static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == to_)
            arrived_ = true;
        return false;
    }

  private:
    QPoint to_;
    bool arrived_ = false;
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
        QToolTip::hideText();  // hides after a short delay
        QTRY_VERIFY(!QToolTip::isVisible());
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
            os::fake::Current().echo.outcome = os::EchoOutcome::HostUnreachable;
            os::fake::Current().echo.from = *os::ParseDottedDecimal("198.18.0.1");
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

        // The real pointer comes from a bare spot of the window, then moves
        // onto the control and rests there. As a user would, it tries again
        // when no tooltip stays: a focus or leave event that comes late, after
        // the last case's window has gone, hides a tooltip at once.
        QWidget* widget = WidgetOf(*form, control);
        QVERIFY(widget != nullptr);
        for (int attempt = 0; attempt < 3 && !QToolTip::isVisible(); ++attempt) {
            QVERIFY(PointerMove(WindowOf(*form)->mapToGlobal(QPoint(2, 2))).Arrived());
            QVERIFY(PointerMove(widget->mapToGlobal(widget->rect().center())).Arrived());
            QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000);
        }
        QVERIFY(QToolTip::isVisible());
        for (const QString& words : expected)
            QVERIFY2(QToolTip::text().contains(words), qPrintable(QToolTip::text()));
    }

  private:
    std::unique_ptr<TForm1> form;
};

QTEST_MAIN(TooltipTest)
#include "tooltip_test.moc"
