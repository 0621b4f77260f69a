// The application object and its message loop, and the message boxes.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

using qtui::ToQString;
using qtui::WindowFont;

namespace {

// This is the command line used until SetCommandLine: just the program name. QApplication keeps
// using argc and argv, so they live in static storage.
int g_argc = 1;
char g_programName[] = "linkwart";
char* g_defaultArgv[] = {g_programName, nullptr};
char** g_argv = g_defaultArgv;
std::unique_ptr<QApplication> g_application;

}  // namespace

void backend::RequestAttention(TForm& form) {
    QApplication::alert(form.NativeForm().window.get());
}

void backend::Beep() {
    QApplication::beep();
}

QIcon qtui::ProgramIcon() {
    const std::string& name = TApplication::Instance().Icon();
    // The icon name is looked up among Qt resources under ":/icons/". An empty name gives a null
    // icon.
    return name.empty() ? QIcon() : QIcon(QStringLiteral(":/icons/") + ToQString(name));
}

// ---- TApplication -----------------------------------------------------------

void SetCommandLine(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
}

std::vector<std::string> CommandLineArguments() {
    // Qt takes its own options (-platform, …) out of argv when it starts.
    if (QCoreApplication::instance() != nullptr) {
        std::vector<std::string> arguments;
        const QStringList list = QCoreApplication::arguments();
        for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());
        return arguments;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < g_argc; ++i)
        if (g_argv[i] != nullptr) arguments.emplace_back(g_argv[i]);
    return arguments;
}

void TApplication::Initialize() {
    // Only the first call creates the QApplication; later calls just apply the settings below
    // again.
    if (QCoreApplication::instance() == nullptr) {
        g_application = std::make_unique<QApplication>(g_argc, g_argv);
        // The window and the application object must go before Qt's own
        // statics do, also when Run() never comes (tests).
        std::atexit([] {
            TApplication::Instance().ReleaseForms();
            TApplication::Instance().SetMainForm(nullptr);
            g_application.reset();
        });
    }
    // The main form's closing ends the program, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(WindowFont());
    QApplication::setWindowIcon(qtui::ProgramIcon());
}

int TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    const int exitCode = QApplication::exec();
    // Once the loop has ended, the further forms go first, then the main form, and then
    // QApplication itself.
    ReleaseForms();
    mainForm_.reset();
    g_application.reset();
    return exitCode;
}

void backend::RunLater(std::function<void()> call) {
    // A queued invocation posts the call to the application object's event queue, so it runs only
    // after the current handler has returned to the loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void backend::EndMessageLoop() {
    QCoreApplication::exit(0);
}

bool backend::AskYesNo(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, ToQString(title), ToQString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    // Nein is the default button, so pressing Enter answers no. Only a click on Ja returns true.
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void backend::ShowErrorBox(const std::string& title, const std::string& text) {
    // The box is centred on the main form's window when there is one, and has no parent otherwise.
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(text), QMessageBox::Ok,
                    TApplication::Instance().MainForm()
                        ? TApplication::Instance().MainForm()->NativeForm().window.get()
                        : nullptr);
    box.setObjectName(QStringLiteral("LinkwartErrorBox"));
    box.exec();
}
