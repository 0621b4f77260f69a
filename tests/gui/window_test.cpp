// The window as the user first sees it, typing into it, and its error box.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "Unit1.h"
#include "expected_layout.h"
#include "fake_os.h"
#include "gui_support.h"

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // As the program starts: its title and its icon.
        TApplication::Instance().SetTitle("Linkwart");
        TApplication::Instance().SetIcon(Program.Icon);
    }

    void init() {
        os::fake::Reset();
        form = std::make_unique<TForm1>();
        form->IdUDPClient80.SetPort(UnusedLoopbackPort());
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(WindowOf(*form)));
        QApplication::setActiveWindow(WindowOf(*form));
    }
    void cleanup() { form.reset(); }

    // Qt draws a label's text in the widget's height: the font must fit it.
    // (Where each control sits is checked on both systems by the controller
    // tests.)
    // Qt keeps each label at its layout width: every text must fit whole
    // into the place the layout gives it.
    void labelsKeepTheirLayoutPlaceAndTheirTextsFit() {
        for (const expected_layout::Control& c : expected_layout::kControls) {
            if (c.kind != expected_layout::Kind::Label) continue;
            const QString name = QString::fromUtf8(c.name.data(), qsizetype(c.name.size()));
            const auto* label = qobject_cast<const QLabel*>(WidgetOf(*form, name));
            QVERIFY2(label != nullptr, qPrintable(name));
            QCOMPARE(label->geometry(), QRect(c.left, c.top, c.width, c.height));
            QCOMPARE(label->text(), QString::fromUtf8(c.text.data(), qsizetype(c.text.size())));
            const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
            QVERIFY2(needed <= c.width, qPrintable(QStringLiteral("%1 needs %2 px of %3")
                                                       .arg(label->text())
                                                       .arg(needed)
                                                       .arg(c.width)));
        }
    }

    void labelTextsFitTheirHeight() {
        for (const QLabel* label : WindowOf(*form)->findChildren<QLabel*>()) {
            QVERIFY2(QFontMetrics(label->font()).height() <= label->height() + 1,
                     qPrintable(label->objectName()));
        }
    }

    void windowHasItsFontIconAndButtonFaceBackground() {
        QCOMPARE(WindowOf(*form)->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(WindowOf(*form)->font().pixelSize(), 11);
        QVERIFY(!WindowOf(*form)->windowIcon().isNull());
        QCOMPARE(WindowOf(*form)->palette().color(QPalette::Window),
                 WindowOf(*form)->palette().color(QPalette::Button));
    }

    // Keys typed into the box reach the edit handler: typing and deleting
    // clear the check lamps. (What an edit resets is checked on both systems
    // by the controller tests.)
    void keysInTheAddressBoxClearTheCheckLamps() {
        auto* edit = static_cast<QLineEdit*>(WidgetOf(*form, "Edit1"));
        form->Edit1.SetText("1.2.3");
        form->ALed1.SetValue(true);
        QTest::keyClick(edit, Qt::Key_4);
        QVERIFY(!form->ALed1.Value());
        form->ALed1.SetValue(true);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(form->Edit1.Text(), std::string());
        QVERIFY(!form->ALed1.Value());
    }

    void enterInTheAddressBoxStartsNoRun() {
        auto* edit = static_cast<QLineEdit*>(WidgetOf(*form, "Edit1"));
        edit->setFocus();
        QTest::keyClicks(edit, "1.2.3.x");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::qWait(50);
        QVERIFY(!form->Label7.Visible());
        QCOMPARE(os::fake::Current().tableQueries, 0);
        QVERIFY(os::fake::Current().echoDestinations.empty());
    }

    // An exception escaping a handler shows the stop box titled "Linkwart";
    // after OK the loop and the window go on.
    void escapingExceptionShowsTheStopBox() {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        form->Button1.OnClick = [] { throw std::runtime_error("Cannot allocate socket"); };
        form->Button1.Click();
        QCOMPARE(title, QStringLiteral("Linkwart"));
        QCOMPARE(text, QStringLiteral("Cannot allocate socket."));
        QCOMPARE(icon, QMessageBox::Critical);
        QVERIFY(WindowOf(*form)->isVisible());
    }

  private:
    std::unique_ptr<TForm1> form;
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
