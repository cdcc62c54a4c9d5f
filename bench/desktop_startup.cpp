// Start-up of the Qt front end beside a bare Qt Widgets window that shows one label: the time
// from starting the process to the first painted login screen, and the peak memory (maximum
// resident set), each as the median of several runs (with the start's p90 and maximum), and
// their ratios. Every run is a new
// process (the disk cache is warm after the first, as for any second start). The application
// starts twice over: on a fresh data folder (a first start) and on a folder whose settings store
// an earlier run wrote (every later start).
//
//   bench_desktop_startup [RUNS]        default 7; QT_QPA_PLATFORM defaults to offscreen
//   bench_desktop_startup --application [FOLDER]   one start of the application, as measured

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/DesktopApp.h"
#include "desktop/bare/FirstPaint.h"
#include "desktop/PhoneWindow.h"
#include "service/SettingsStore.h"
#include "service/Session.h"

namespace {

// The application as main() starts it, over the data folder given (kept) or a fresh one
// (removed after); quits after the first paint.
int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool kept = argc > 2;
    const auto dir = kept ? std::filesystem::path(argv[2])
                          : std::filesystem::temp_directory_path() / ("farepay-bench-" + std::to_string(getpid()));
    int rc = 0;
    {
        desktop::DesktopOptions options;
        options.dataDirectory = dir;
        desktop::DesktopApp farepay(options);
        farepay.launch();
        FirstPaint watch;
        farepay.window().installEventFilter(&watch);
        farepay.window().show();
        rc = app.exec();
    }
    if (!kept) std::filesystem::remove_all(dir);
    return rc;
}

struct Run {
    double ms = 0;
    long maxRssKb = 0;
    bool ok = false;
};

// Starts `argv` and times it until it prints its first line; its peak memory from wait4.
Run measure(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> cargs;
        for (const auto& a : args) cargs.push_back(const_cast<char*>(a.c_str()));
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(out[1]);
    Run r;
    char buf[64];
    const ssize_t n = read(out[0], buf, sizeof buf);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.maxRssKb = usage.ru_maxrss;
    r.ok = n > 0 && std::string(buf, static_cast<std::size_t>(n)).rfind("painted", 0) == 0;
    return r;
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value below which `share` of the runs fall (nearest rank).
double quantile(std::vector<double> v, double share) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(v.size()) + 0.999999);
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

}  // namespace

int main(int argc, char** argv) {
    // Also for the application run by hand (under strace or perf): without a display, Qt's
    // default platform aborts at start.
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", 1);
    if (argc > 1 && std::string(argv[1]) == "--application") return runApplication(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const auto kept = std::filesystem::temp_directory_path() / ("farepay-bench-kept-" + std::to_string(getpid()));
    struct Subject {
        const char* name;
        std::vector<std::string> args;
        std::vector<double> ms;
        std::vector<long> kb;
    } subjects[] = {{"bare Qt window, one label", {FAREPAY_BARE_WINDOW}, {}, {}},
                    {"farepay, first start", {self, "--application"}, {}, {}},
                    {"farepay, later start", {self, "--application", kept.string()}, {}, {}}};
    // The store as a person's earlier run leaves it: made, with a setting written (the store is
    // made at its first write, and a start that only reads writes nothing).
    if (!SettingsStore::makePrivateFolder(kept)) return 1;
    SettingsStore(kept / "settings.sqlite").setBool(false, session::key::IsRememberLogin);
    for (auto& s : subjects) measure(s.args);  // warms the disk cache
    for (int i = 0; i < runs; ++i) {
        for (auto& s : subjects) {
            const Run r = measure(s.args);
            if (!r.ok) {
                std::fprintf(stderr, "%s did not paint\n", s.name);
                std::filesystem::remove_all(kept);
                return 1;
            }
            s.ms.push_back(r.ms);
            s.kb.push_back(r.maxRssKb);
        }
    }
    std::printf("median of %d runs%22s %12s %8s %8s %14s\n", runs, "", "start (ms)", "p90", "max", "peak RSS (MB)");
    for (auto& s : subjects)
        std::printf("%-38s %12.1f %8.1f %8.1f %14.1f\n", s.name, median(s.ms), quantile(s.ms, 0.9),
                    quantile(s.ms, 1.0), static_cast<double>(median(s.kb)) / 1024.0);
    for (int k : {1, 2}) {
        const double t = median(subjects[k].ms) / median(subjects[0].ms);
        const double m = static_cast<double>(median(subjects[k].kb)) / static_cast<double>(median(subjects[0].kb));
        std::printf("ratio %s / bare window: start %.2fx, peak memory %.2fx (aim: within 1.5x)\n", subjects[k].name, t, m);
    }
    std::filesystem::remove_all(kept);
    return 0;
}
