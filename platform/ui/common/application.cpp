#include <algorithm>
#include <new>
#include <stdexcept>

#include "backend.h"
#include "vcl.h"

std::string ExceptionMessageText(const std::string& message) {
    // Messages that already end in punctuation or a blank keep their ending.
    if (!message.empty() && static_cast<unsigned char>(message.back()) <= '.') return message;
    return message + ".";
}

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

void TApplication::ShowException(const std::exception& error) {
    // A failed allocation in the toolkit's own words, not the library's
    // class name ("std::bad_alloc").
    const std::string text = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                 ? std::string("Out of memory.")
                                 : ExceptionMessageText(error.what());
    if (OnShowMessage) {
        OnShowMessage(title_, text);
        return;
    }
    backend::ShowErrorBox(title_, text);
}

bool TApplication::Confirm(const std::string& text) {
    if (OnConfirm) return OnConfirm(text);
    return backend::AskYesNo(title_, text);
}

void TApplication::SetMainForm(std::unique_ptr<TForm> form) {
    mainForm_ = std::move(form);
}

// ---- Further windows ---------------------------------------------------------

TForm& TApplication::ShowForm(std::unique_ptr<TForm> form) {
    if (!form) throw std::invalid_argument("ShowForm: no form");
    TForm& shown = *form;
    forms_.push_back(std::move(form));
    shown.Show();
    return shown;
}

std::vector<TForm*> TApplication::Forms() const {
    std::vector<TForm*> open;
    for (const auto& form : forms_) open.push_back(form.get());
    return open;
}

void TForm::RequestAttention() {
    ++attentionRequests_;
    backend::RequestAttention(*this);
}

void TApplication::Beep() {
    ++beeps_;
    backend::Beep();
}

void TForm::HandleClose() {
    if (closed_) return;
    closed_ = true;
    TApplication::Dispatch([this] {
        if (OnClose) OnClose();
    });
    TApplication::Instance().FormClosed(*this);
}

void TApplication::FormClosed(TForm& form) {
    if (&form == mainForm_.get()) {
        // The further windows close with it, before the loop ends.
        const std::vector<TForm*> open = Forms();
        for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->Close();
        backend::EndMessageLoop();
        return;
    }
    const auto open = std::find_if(forms_.begin(), forms_.end(),
                                   [&form](const auto& owned) { return owned.get() == &form; });
    if (open == forms_.end()) return;  // not ours: it is only hidden
    closedForms_.push_back(std::move(*open));
    forms_.erase(open);
    if (destroyPosted_) return;
    destroyPosted_ = true;
    backend::RunLater([] { Instance().DestroyClosedForms(); });
}

void TApplication::DestroyClosedForms() {
    destroyPosted_ = false;
    if (runningHandlers_ > 0) {
        // Inside a handler's own loop (a message box): once it has returned.
        destroyWhenIdle_ = true;
        return;
    }
    // A form's destructor may close others: those wait for the next round.
    std::vector<std::unique_ptr<TForm>> closed;
    closed.swap(closedForms_);
    closed.clear();
}

void TApplication::ReleaseForms() {
    const std::vector<TForm*> open = Forms();
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->Close();
    // One that did not close goes all the same.
    for (auto& form : forms_) closedForms_.push_back(std::move(form));
    forms_.clear();
    while (!closedForms_.empty()) {
        std::vector<std::unique_ptr<TForm>> closed;
        closed.swap(closedForms_);
        closed.clear();
    }
    destroyWhenIdle_ = false;
    destroyPosted_ = false;
}

TApplication::HandlerScope::HandlerScope() {
    ++Instance().runningHandlers_;
}

TApplication::HandlerScope::~HandlerScope() {
    TApplication& application = Instance();
    if (--application.runningHandlers_ > 0 || !application.destroyWhenIdle_) return;
    application.destroyWhenIdle_ = false;
    if (application.destroyPosted_) return;
    application.destroyPosted_ = true;
    backend::RunLater([] { Instance().DestroyClosedForms(); });
}

TControl::TControl(std::string name, NativePtr native)
    : name_(std::move(name)), native_(std::move(native)) {}
