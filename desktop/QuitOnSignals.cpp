#include "desktop/QuitOnSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace desktop {

namespace {

int writeEnd = -1;  // the pipe the handler writes to, of the one instance

void onSignal(int signo) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Full or closed: a quit is already on its way, or nothing can be done here.
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::initializer_list<int> which) : signals_(which) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("farepay: no pipe for the quit signals");
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal, while the application quits, acts as it would without us.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    previous_.resize(signals_.size());
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &action, &previous_[i]);
}

QuitOnSignals::~QuitOnSignals() {
    if (pipe_[0] < 0) return;
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void QuitOnSignals::onReadable() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) received_ = byte;
    QCoreApplication::quit();
}

}  // namespace desktop
