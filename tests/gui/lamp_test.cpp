// Every change of a lamp is painted at once. (Its other behaviours are
// checked on both systems by the controller tests.)
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "gui_support.h"
#include "vcl.h"

namespace {
class LampForm : public TForm {
  public:
    LampForm() : TForm("LampForm", "Lampentest", 100, 40), Led(*this, "Led", 8, 8) {}
    TALed Led;
};
}  // namespace

class LampTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        form = std::make_unique<LampForm>();
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        recorder = std::make_unique<PaintRecorder>(*form, false);
    }
    void cleanup() {
        recorder.reset();
        form.reset();
    }

    // Each change is painted before the setter returns, so a busy handler
    // shows it; setting the value it already has paints nothing.
    void changesAreDrawnAtOnce_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("on") << 0;
        QTest::newRow("on again") << 1;
        QTest::newRow("red while on") << 2;
        QTest::newRow("off") << 3;
        QTest::newRow("off again") << 4;
        QTest::newRow("colour while off") << 5;
    }
    void changesAreDrawnAtOnce() {
        QFETCH(int, step);
        struct Step {
            std::function<void(TALed&)> change;
            std::optional<QColor> painted;  // nothing when no paint is due
        };
        const Step steps[] = {
            {[](TALed& l) { l.SetValue(true); }, kGreen},
            {[](TALed& l) {
                 l.SetValue(true);
                 l.SetValue(true);
             },
             kGreen},
            {[](TALed& l) {
                 l.SetValue(true);
                 l.SetTrueColor(clRed);
             },
             kRed},
            {[](TALed& l) {
                 l.SetValue(true);
                 l.SetValue(false);
             },
             kSilver},
            {[](TALed& l) { l.SetValue(false); }, std::nullopt},
            {[](TALed& l) { l.SetTrueColor(clRed); }, kSilver},
        };
        steps[step].change(form->Led);
        // No event processing between the change and this check.
        if (steps[step].painted) {
            QVERIFY(!recorder->paints.isEmpty());
            QCOMPARE(recorder->paints.last().color, *steps[step].painted);
        } else {
            QVERIFY(recorder->paints.isEmpty());
        }
        if (step == 1) QCOMPARE(recorder->paints.size(), 1);
    }

  private:
    std::unique_ptr<LampForm> form;
    std::unique_ptr<PaintRecorder> recorder;
};

QTEST_MAIN(LampTest)
#include "lamp_test.moc"
