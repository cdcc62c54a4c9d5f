#pragma once
// SIGTERM and SIGINT end the application as a normal quit does: Qt's event loop returns and
// every destructor runs, so temporary files (the sounds' folder in /tmp) are removed. The
// handler only writes a byte to a pipe (all a signal handler may safely do); the main thread
// reads it and asks the application to quit. A second signal while quitting ends the process
// at once, as it would have without this.

#include <signal.h>

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace desktop {

class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    // Needs the QCoreApplication; one at a time per process.
    explicit QuitOnSignals(std::initializer_list<int> which);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // The signal that asked to quit, 0 before any.
    int received() const { return received_; }

private:
    void onReadable();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;  // restored at the end
    int received_ = 0;
};

}  // namespace desktop
