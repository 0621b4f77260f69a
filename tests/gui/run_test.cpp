// The order in which a run paints the lamps, with the fake system layer.
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "fake_os.h"
#include "gui_support.h"

namespace {
using Paint = PaintRecorder::Paint;
const std::vector<os::MIB_IPADDRROW> kLoopbackOnly = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
}  // namespace

class RunTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        os::fake::Reset();
        os::fake::Current().table.rows = kLoopbackOnly;
        form = std::make_unique<TForm1>();
        form->IdUDPClient80.SetPort(UnusedLoopbackPort());
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        recorder = std::make_unique<PaintRecorder>(*form);
    }
    void cleanup() {
        recorder.reset();
        form.reset();
    }

    // The lamps are painted one by one, each as its check returns, the failed
    // ones red in the order 1, 2, 4; the Internet lamp never turns red. (The
    // colours they end in are checked on both systems by the controller tests.)
    void lampsChangeInTheOrderOfTheStages_data() {
        QTest::addColumn<bool>("pass");
        QTest::newRow("all checks pass") << true;
        QTest::newRow("all checks fail") << false;
    }
    void lampsChangeInTheOrderOfTheStages() {
        QFETCH(bool, pass);
        auto& system = os::fake::Current();
        system.sockets.outcome =
            pass ? os::SocketsOutcome::Ready : os::SocketsOutcome::LayerMissing;
        system.network.present = pass;
        system.internet.connected = pass;
        system.echo.outcome = pass ? os::EchoOutcome::Replied : os::EchoOutcome::TimedOut;
        form->Edit1.SetText("127.0.0.1");
        recorder->paints.clear();
        form->Button1Click();

        QVector<Paint> expected;
        if (pass) {
            expected = {{"ALed6", kGreen},
                        {"ALed1", kGreen},
                        {"ALed2", kGreen},
                        {"ALed3", kGreen},
                        {"ALed4", kGreen}};
        } else {
            expected = {{"ALed6", kGreen}, {"ALed1", kRed}, {"ALed2", kRed}, {"ALed4", kRed}};
        }
        // The controller lamp comes last: red, since nothing listens there.
        expected.push_back({"ALed5", kRed});
        QCOMPARE(recorder->paints, expected);
    }

    void secondRunStartsFromOff() {
        form->Edit1.SetText("127.0.0.1");
        form->Button1Click();
        recorder->paints.clear();
        form->Button1Click();
        // Reset first: every lamp that was on goes silver before anything else.
        QVector<Paint> resets(recorder->paints.begin(), recorder->paints.begin() + 5);
        for (const Paint& p : resets) QCOMPARE(p.color, kSilver);
    }

  private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<PaintRecorder> recorder;
};

QTEST_MAIN(RunTest)
#include "run_test.moc"
