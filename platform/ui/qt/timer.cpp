// The timer, on Qt's.
#include <QTimer>

#include "backend.h"
#include "qt_internal.h"
#include "vcl.h"

struct TTimer::Native {
    QTimer timer;
};

// ---- TTimer -----------------------------------------------------------------

TTimer::TTimer() : native_(std::make_unique<Native>()) {
    // A precise timer fires at the set interval rather than within Qt's coarse margin.
    native_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&native_->timer, &QTimer::timeout, [this] {
        TApplication::Dispatch([this] {
            if (OnTimer) OnTimer();
        });
    });
    // Starts at once with the defaults, enabled and 1000 ms, so a new timer ticks unless disabled.
    Restart();
}

TTimer::~TTimer() = default;

void TTimer::Restart() {
    // Stopping first makes each change count its interval from now. A disabled timer or 0 ms
    // leaves it stopped.
    native_->timer.stop();
    if (enabled_ && interval_ > 0) native_->timer.start(static_cast<int>(interval_));
}
