// Alerts, the loading overlay, toasts and presentations: what lies over a screen.
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/AlertView.h"
#include "toolkit/Button.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Toast.h"

using namespace toolkit_test;
using Journal = std::vector<std::string>;

// Writes down what alerts report, with the title in front, so that one delegate can serve several
// alerts and a test can check the order between them.
struct AlertJournal : ui::AlertViewDelegate {
    Journal heard;
    void alertView(ui::AlertView& a, long index) override { heard.push_back(a.title() + " clicked " + std::to_string(index)); }
    void alertViewCancel(ui::AlertView& a) override { heard.push_back(a.title() + " cancelled"); }
};

// Puts a shown screen with one button under whatever a test lays on top. The result of
// button->tap() tells whether a touch gets through, and taps tells whether the action really ran.
class Modal : public ToolkitTest {
protected:
    Journal journal;
    std::shared_ptr<RecordingController> screen = std::make_shared<RecordingController>("S", journal);
    std::shared_ptr<ui::Button> button = std::make_shared<ui::Button>(ui::makeRect(20, 100, 100, 40));
    int taps = 0;
    std::shared_ptr<AlertJournal> delegate = std::make_shared<AlertJournal>();

    // The window is shown before the test body runs, so the journal already holds the first calls
    // of S; a test that compares the whole journal clears it first.
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view()->addSubview(button);
        button->addAction(ui::ControlEvent::TouchUpInside, [this](ui::View&) { ++taps; });
    }
    // Button indexes follow from these arguments: the cancel button is 0 and the others come after
    // it, so "OK" plus one other makes 0 and 1. With no cancel button, the cancel index is -1.
    std::shared_ptr<ui::AlertView> alert(const std::string& title, std::string cancel = "OK",
                                         std::vector<std::string> others = {}) {
        return std::make_shared<ui::AlertView>(title, "message", delegate, std::move(cancel), std::move(others));
    }
};

TEST_F(Modal, AlertsComeOneAtATimeAndEachCallbackRunsOnce) {
    auto first = alert("Thông báo");
    auto second = alert("Warning", "OK", {"Kích hoạt tài khoản"});
    first->show();
    second->show();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isWaiting());
    EXPECT_EQ(window->visibleAlert(), first);
    EXPECT_EQ(window->pendingAlertCount(), 1u);
    EXPECT_FALSE(second->tapButton(0L));  // not on screen yet

    EXPECT_TRUE(first->tapButton(0L));
    EXPECT_FALSE(first->tapButton(0L));  // gone: a second tap reaches nothing
    EXPECT_FALSE(first->dismissBySystem());
    EXPECT_EQ(window->visibleAlert(), second);
    EXPECT_EQ(second->buttonTitles(), (std::vector<std::string>{"OK", "Kích hoạt tài khoản"}));
    // A tap by title is reported by position: "OK" is 0, so this one is heard as 1.
    EXPECT_TRUE(second->tapButton(std::string("Kích hoạt tài khoản")));
    // Five attempts were made above and two were accepted; exactly two entries show that the
    // refused ones told the delegate nothing.
    EXPECT_EQ(delegate->heard, (Journal{"Thông báo clicked 0", "Warning clicked 1"}));
    EXPECT_EQ(window->visibleAlert(), nullptr);
    EXPECT_EQ(first->superview(), nullptr);
}

TEST_F(Modal, TheSystemCancelsAnAlertOnceAndWithoutACancelButtonTheIndexIsMinusOne) {
    auto withCancel = alert("A");
    auto without = alert("B", "", {"Đăng nhập ngay"});
    EXPECT_EQ(withCancel->cancelButtonIndex(), 0);
    EXPECT_EQ(without->cancelButtonIndex(), -1);
    withCancel->show();
    without->show();
    EXPECT_TRUE(without->dismissBySystem());  // a waiting alert can be closed too
    EXPECT_TRUE(withCancel->dismissBySystem());
    EXPECT_FALSE(withCancel->tapButton(0L));
    // B left the queue while A was still on screen, so the cancellations are heard in the order of
    // dismissal, not in the order of showing.
    EXPECT_EQ(delegate->heard, (Journal{"B cancelled", "A cancelled"}));
}

TEST_F(Modal, AnAlertOnScreenTakesTheTapsMeantForTheScreen) {
    auto a = alert("Thông báo");
    a->show();
    // The alert takes the touch, so the action is not run either; that is why two taps on the
    // button end with a count of one.
    EXPECT_FALSE(button->tap());
    a->tapButton(0L);
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(taps, 1);
}

TEST_F(Modal, AnAssociatedObjectLivesAsLongAsTheAlert) {
    std::weak_ptr<AlertJournal> watch;
    {
        auto wrapper = std::make_shared<AlertJournal>();
        watch = wrapper;
        auto a = std::make_shared<ui::AlertView>("T", "m", wrapper, "OK");
        a->setAssociatedObject("completion", wrapper);
        // From here the test keeps only the weak watch, so the association is what must hold the
        // object alive while the alert is up.
        wrapper.reset();
        a->show();
        EXPECT_FALSE(watch.expired());
        a->tapButton(0L);
        EXPECT_EQ(watch.lock()->heard, (Journal{"T clicked 0"}));
    }
    EXPECT_TRUE(watch.expired());  // released with the alert
}

TEST_F(Modal, TheLoadingOverlayRefusesTapsUntilItIsHidden) {
    auto overlay = ui::LoadingOverlay::showIn(screen->view(), true);
    EXPECT_EQ(overlay->text(), "Loading...");
    EXPECT_EQ(overlay->frame(), screen->view()->bounds());
    EXPECT_TRUE(ui::LoadingOverlay::isShownIn(*screen->view()));
    EXPECT_FALSE(button->tap());
    EXPECT_FALSE(screen->tap("anything"));

    // Hiding has two stages. The overlay stops counting as shown and stops taking touches at once,
    // but its view stays attached until kFade has passed on the loop's clock, so a superview that
    // is still set does not mean touches are blocked.
    EXPECT_EQ(ui::LoadingOverlay::hideAllIn(*screen->view(), true), 1u);
    EXPECT_FALSE(ui::LoadingOverlay::isShownIn(*screen->view()));
    EXPECT_TRUE(button->tap());  // touches go through while it fades
    EXPECT_EQ(overlay->superview(), screen->view());
    loop->advance(ui::LoadingOverlay::kFade);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(ui::LoadingOverlay::hideAllIn(*screen->view(), true), 0u);  // nothing to hide: no harm
    EXPECT_EQ(taps, 1);
}

TEST_F(Modal, OnlyDirectChildrenCountAsTheViewsOverlays) {
    auto inner = std::make_shared<ui::View>(ui::makeRect(0, 0, 100, 100));
    screen->view()->addSubview(inner);
    ui::LoadingOverlay::showIn(inner, false);
    EXPECT_TRUE(ui::LoadingOverlay::allIn(*screen->view()).empty());
    EXPECT_EQ(ui::LoadingOverlay::allIn(*inner).size(), 1u);
    ui::LoadingOverlay::hideAllIn(*inner, false);
    EXPECT_TRUE(inner->subviews().empty());
}

TEST_F(Modal, ToastsQueueAndFollowTheirTimingExactly) {
    auto& toasts = window->toasts();
    const auto view = screen->view();
    const auto start = loop->now();
    toasts.show("Quét mã không thành công", view);
    toasts.show("Second", view);
    auto first = toasts.current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "Quét mã không thành công");
    EXPECT_EQ(toasts.waiting(), 1u);
    EXPECT_EQ(first->superview(), view);
    EXPECT_EQ(first->backgroundColor(), ui::Color::black().withAlpha(0.6));
    EXPECT_EQ(first->cornerRadius(), 5);
    EXPECT_EQ(first->label()->font(), ui::Font::system(14));
    EXPECT_EQ(first->label()->textColor(), ui::Color::white());
    const auto f = first->frame();
    // The bottom edge stays 50 points above the bottom of the 780-point window, at 730, and the
    // centre lies at 195, half of 390.
    EXPECT_DOUBLE_EQ(f.y() + f.height(), 780 - 50);
    EXPECT_DOUBLE_EQ(f.x() + f.width() / 2, 390 / 2.0);
    // The label is inset by 10 at the side and 5 at the top; the 10 added to its height below is
    // that 5 twice.
    EXPECT_DOUBLE_EQ(first->label()->frame().x(), 10);
    EXPECT_DOUBLE_EQ(first->label()->frame().y(), 5);
    EXPECT_DOUBLE_EQ(f.height(), first->label()->frame().height() + 10);

    // Between frames the alpha is that of the last frame: within one frame's worth of the fade.
    struct Instant {
        std::chrono::milliseconds at;
        double alpha;
        double tolerance;
    };
    // One frame's share of each fade: at 60 frames a second the 0.5 s fade-in has 30 frames and
    // the 0.3 s fade-out has 18.
    const double inFrame = 1 / 30.0, outFrame = 1 / 18.0;
    // The alpha rises until 500 ms, holds at 1 until 2000 ms and falls until 2300 ms. At 2250 ms,
    // 50 of the last 300 ms are left, so it is 50 / 300 = 1/6. The rows with zero tolerance are
    // the start and the plateau.
    const Instant firstToast[] = {{0ms, 0.0, 0},       {250ms, 0.5, inFrame}, {500ms, 1.0, 0},
                                  {1999ms, 1.0, 0},    {2000ms, 1.0, 0},      {2150ms, 0.5, outFrame},
                                  {2250ms, 1 / 6.0, outFrame}};
    for (auto& i : firstToast) {
        // advance() takes a step while the table gives times since start, so the difference is
        // passed. The rows must stay in ascending order, or the step would be negative.
        loop->advance(start + i.at - loop->now());
        EXPECT_NEAR(first->alpha(), i.alpha, i.tolerance + 1e-9) << i.at.count() << " ms";
        EXPECT_EQ(toasts.current(), first) << i.at.count() << " ms";
    }
    loop->advance(start + 2299ms - loop->now());
    EXPECT_EQ(toasts.current(), first);
    loop->advance(1ms);  // 2.3 s: gone, and the next one starts at once
    EXPECT_EQ(first->superview(), nullptr);
    auto second = toasts.current();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "Second");
    EXPECT_DOUBLE_EQ(second->alpha(), 0.0);
    loop->advance(2300ms);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(toasts.current(), nullptr);
}

// A message wider than the screen wraps inside it: every word in view, the toast taller.
TEST_F(Modal, AToastWiderThanTheScreenWrapsInsideIt) {
    auto& toasts = window->toasts();
    toasts.show("Short", screen->view());
    toasts.show("Chưa xác định được kết quả giao dịch. Vui lòng kiểm tra lịch sử giao dịch trước khi thanh "
                "toán lại.",
                screen->view());
    // The short toast supplies the height of one line, so the test needs no number that depends on
    // the font.
    const double oneLine = toasts.current()->label()->frame().height();
    loop->advance(2300ms);
    auto wide = toasts.current();
    ASSERT_NE(wide, nullptr);
    EXPECT_NE(wide->label()->numberOfLines(), 1);
    const auto f = wide->frame();
    EXPECT_GE(f.x(), 0);
    EXPECT_LE(f.x() + f.width(), 390);
    EXPECT_GE(wide->label()->frame().height(), 2 * oneLine);
    EXPECT_DOUBLE_EQ(f.height(), wide->label()->frame().height() + 10);
    // Extra lines make the toast grow upwards: the bottom edge is still at 730.
    EXPECT_DOUBLE_EQ(f.y() + f.height(), 780 - 50);
}

TEST_F(Modal, AToastForAScreenThatIsGoneIsSkipped) {
    auto gone = std::make_shared<ui::View>(ui::makeRect(0, 0, 100, 100));
    window->toasts().show("first", screen->view());
    window->toasts().show("lost", gone);
    window->toasts().show("third", screen->view());
    // This drops the last reference the test holds. The queue must not keep the view alive, or
    // "lost" would get its turn; instead "third" starts right when "first" ends, with no gap for
    // the skipped one.
    gone.reset();
    loop->advance(2300ms);
    ASSERT_NE(window->toasts().current(), nullptr);
    EXPECT_EQ(window->toasts().current()->text(), "third");
}

TEST_F(Modal, APopupIsCentredOverADimmedBackgroundThatClosesIt) {
    auto popup = std::make_shared<RecordingController>("Popup", journal);
    journal.clear();
    bool presented = false;
    screen->presentPopup(popup, ui::PopupOptions{{350, 255}, ui::Color::black(), 0.6, true}, true,
                         [&] { presented = true; });
    EXPECT_EQ(journal, (Journal{"Popup:didLoad", "Popup:willAppear"}));  // the presenter stays in view
    EXPECT_FALSE(presented);
    loop->advance(ui::kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(screen->presentedViewController(), popup);
    EXPECT_EQ(popup->presentingViewController(), screen);
    EXPECT_EQ(window->topmostViewController(), popup);
    // Centred in 390 × 780: x = (390 - 350) / 2 = 20 and y = (780 - 255) / 2 = 262.5.
    EXPECT_EQ(popup->view()->frame(), ui::makeRect(20, (780 - 255) / 2.0, 350, 255));
    auto dim = popup->presentationBackground();
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->frame(), window->bounds());
    EXPECT_EQ(dim->backgroundColor(), ui::Color::black().withAlpha(0.6));
    EXPECT_FALSE(button->tap());  // under the dimmed background

    // The tap only starts the dismissal; popup and background leave the window after a second
    // transition, so the loop must advance before the checks.
    EXPECT_TRUE(dim->tap());
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(popup->view()->superview(), nullptr);
    EXPECT_EQ(dim->superview(), nullptr);
    // S has no entry in the whole run: a popup leaves the presenter's appearance alone on the way
    // in and on the way out.
    EXPECT_EQ(journal, (Journal{"Popup:didLoad", "Popup:willAppear", "Popup:didAppear", "Popup:willDisappear",
                                "Popup:didDisappear"}));
    EXPECT_TRUE(button->tap());
}

TEST_F(Modal, AFullScreenPresentationHidesTheScreenUntilDismissed) {
    auto picker = std::make_shared<RecordingController>("Picker", journal);
    journal.clear();
    screen->present(picker, false);
    // Unlike a popup, this takes the presenter out of view, so S gets its disappearing calls. Both
    // will calls come before both did calls, with the screen that leaves first in each pair.
    EXPECT_EQ(journal, (Journal{"Picker:didLoad", "S:willDisappear", "Picker:willAppear", "S:didDisappear",
                                "Picker:didAppear"}));
    journal.clear();
    int done = 0;
    picker->dismiss(true, [&] { ++done; });  // the presented one may dismiss itself
    EXPECT_EQ(done, 0);
    loop->advance(ui::kTransitionDuration);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(journal, (Journal{"Picker:willDisappear", "S:willAppear", "Picker:didDisappear", "S:didAppear"}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    screen->dismiss(false, [&] { ++done; });  // nothing presented: nothing happens
    EXPECT_EQ(done, 1);
}
