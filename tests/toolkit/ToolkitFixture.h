/*
 * Gives each test its own device: loop and log go into a scoped environment, and the window is
 * made while that is in force. Time moves when a test advances the loop, so transitions can be
 * checked to the millisecond. RecordingController turns lifecycle calls into strings that a test
 * compares as one list.
 */
#pragma once
// A headless device for ui model tests: a run loop with a virtual clock, a memory log and a
// window of 390 × 780 points.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "toolkit/NavigationBar.h"
#include "toolkit/ViewController.h"
#include "toolkit/Window.h"

namespace toolkit_test {

using namespace std::chrono_literals;

inline platform::Environment headlessEnvironment(std::shared_ptr<platform::RunLoop> loop,
                                                 std::shared_ptr<platform::MemoryLogSink> log) {
    platform::Environment env;
    env.mainQueue = std::move(loop);
    env.log = std::move(log);
    env.screenSize = {390, 780};
    return env;
}

class ToolkitTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::RunLoop> loop = std::make_shared<platform::RunLoop>();
    std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
    // Declared after loop and log, which it takes, and before window, so that the window is built
    // with the environment in place and destroyed before it ends.
    platform::ScopedEnvironment env{headlessEnvironment(loop, log)};
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();

    // The bar appearance is shared by the whole process, so colours set in one test would
    // otherwise carry over to the next.
    ~ToolkitTest() override { ui::NavigationBar::appearance().reset(); }
};

// Records the lifecycle calls it hears as "name:call".
class RecordingController : public ui::ViewController {
public:
    RecordingController(std::string name, std::vector<std::string>& journal, std::string layout = {})
        : ViewController(std::move(layout)), name_(std::move(name)), journal_(journal) {}
    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const char* what) { journal_.push_back(name_ + ":" + what); }
    std::string name_;
    // Not owned: the vector must live as long as calls can still reach this controller.
    std::vector<std::string>& journal_;
};

}  // namespace toolkit_test
