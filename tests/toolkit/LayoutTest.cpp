// Reading layout resources and binding them to their owners.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ToolkitFixture.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/PickerView.h"
#include "toolkit/TableView.h"
#include "toolkit/TextField.h"

using namespace toolkit_test;

// A screen of the sample layout, declared like the application's screens.
class SampleScreen : public ui::ViewController {
public:
    // All of these stay null after construction and are filled when the view is first asked for.
    std::shared_ptr<ui::View> viewStart, viewDone;
    std::shared_ptr<ui::TextField> txtPhoneNumber, txtPassword;
    std::shared_ptr<ui::Button> btnLogin, btnRemember;
    std::shared_ptr<ui::Label> lbTitle;
    std::shared_ptr<ui::ImageView> iconPhone;
    std::shared_ptr<ui::TableView> tbHistory;
    std::shared_ptr<ui::PickerView> picker;
    std::shared_ptr<ui::LayoutConstraint> heightContraint;
    std::vector<std::string> heard;

    // The constructor only ties layout names to members and handlers; the layout's objects are
    // bound later, by view(). Each name must match the layout exactly, and each member's type must
    // match the kind of object found there.
    SampleScreen() : ViewController("ToolkitSample") {
        bindPage("viewStart", viewStart);
        bindPage("viewDone", viewDone);
        bindOutlet("txtPhoneNumber", txtPhoneNumber);
        bindOutlet("txtPassword", txtPassword);
        bindOutlet("btnLogin", btnLogin);
        bindOutlet("btnRemember", btnRemember);
        bindOutlet("lbTitle", lbTitle);
        bindOutlet("iconPhone", iconPhone);
        bindOutlet("tbHistory", tbHistory);
        bindOutlet("picker", picker);
        bindOutlet("heightContraint", heightContraint);
        registerAction("btnLoginClicked:", [this](ui::View& s) { heard.push_back("login " + s.objectName()); });
        registerAction("btnRememberClicked:", [this](ui::View& s) {
            // The cast is unchecked, so this action may be named only by a button in the layout.
            auto& b = static_cast<ui::Button&>(s);
            b.setSelected(!b.isSelected());
            heard.push_back("remember");
        });
        // Reads the member when the event fires, not when the handler is registered; at
        // registration it is still null.
        registerAction("txtPasswordChanged:", [this](ui::View&) { heard.push_back("changed " + txtPassword->text()); });
        registerAction("bannerTapped:", [this](ui::View&) { heard.push_back("banner"); });
        registerAction("btnBackClicked:", [this](ui::View&) { setView(viewStart); });
        // Marked as coming from code because no control in the layout names it. Without the mark
        // the layout check would report it, as it does btnNeverWired: in WrongScreen below.
        registerAction("btnMadeInCode:", [](ui::View&) {}, ui::ActionSource::Code);
    }
};

class Layouts : public ToolkitTest {};

TEST_F(Layouts, TheSampleFitsItsScreen) {
    auto screen = std::make_shared<SampleScreen>();
    // The list holds problems, so empty means that every outlet and action declared above fits the
    // layout.
    EXPECT_EQ(screen->verifyLayout(), std::vector<std::string>{});
    EXPECT_FALSE(screen->isViewLoaded());  // checking does not load the view
    EXPECT_EQ(screen->txtPhoneNumber, nullptr);
}

TEST_F(Layouts, OutletsArriveWithTheirPropertiesWhenTheViewIsAskedFor) {
    auto screen = std::make_shared<SampleScreen>();
    // This first call loads the layout, binds the outlets and connects the actions; the members
    // are usable from here on.
    auto& view = screen->view();
    EXPECT_TRUE(screen->layoutProblems().empty());
    EXPECT_EQ(view, screen->viewStart);  // the first page is the view
    EXPECT_EQ(screen->viewDone->superview(), nullptr);  // pages are detached
    EXPECT_EQ(screen->lbTitle->text(), "Đăng nhập");
    EXPECT_EQ(screen->lbTitle->alignment(), ui::TextAlignment::Center);
    EXPECT_EQ(screen->lbTitle->textColor(), ui::Color::fromRGB255(0, 105, 92));
    EXPECT_EQ(screen->lbTitle->font(), ui::Font::named("HelveticaNeue-Medium", 18));
    EXPECT_EQ(screen->lbTitle->frame(), ui::makeRect(20, 40, 350, 30));
    EXPECT_EQ(screen->iconPhone->imageName(), "ic_phone");
    EXPECT_EQ(screen->iconPhone->contentMode(), ui::ContentMode::ScaleToFill);
    EXPECT_EQ(screen->txtPhoneNumber->placeholder(), "Số điện thoại");
    EXPECT_EQ(screen->txtPhoneNumber->keyboardType(), ui::KeyboardType::PhonePad);
    EXPECT_EQ(screen->txtPhoneNumber->backgroundImage(), "textfield_frame");
    EXPECT_TRUE(screen->txtPassword->isSecureTextEntry());
    EXPECT_EQ(screen->btnLogin->currentTitle(), "Đăng nhập");
    EXPECT_EQ(screen->btnLogin->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(screen->btnLogin->backgroundColor(), ui::Color::fromRGB255(0, 105, 92));
    EXPECT_EQ(screen->btnLogin->cornerRadius(), 5);
    EXPECT_EQ(screen->btnRemember->image(ui::ControlState::Selected), "ic_check_on");
    EXPECT_EQ(screen->tbHistory->rowHeight(), 70);
    EXPECT_EQ(screen->heightContraint->constant(), 0);
    // The constraint arrives tied to the view it governs, which is what lets a change of its
    // constant resize that view later.
    EXPECT_EQ(screen->heightContraint->item(), view->findByName("viewNote"));
    auto banner = view->findByName("viewBanner");
    EXPECT_EQ(banner->borderColor(), ui::Color::white());
    EXPECT_EQ(banner->borderWidth(), 0.5);
    auto scroll = view->find<ui::ScrollView>("contentScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isKeyboardAvoiding());
    EXPECT_NE(scroll->find<ui::Label>("lbNote"), nullptr);  // read from inside a Qt layout
    auto back = screen->viewDone->find<ui::Button>("btnBack");
    EXPECT_EQ(back->currentImage(), "btn_back");
}

TEST_F(Layouts, ActionsNamedInTheLayoutReachTheController) {
    auto screen = std::make_shared<SampleScreen>();
    screen->view();
    // Taps by action name: the screen looks for the control that names the action. The "login
    // btnLogin" entry below shows that the handler got that control as its sender.
    EXPECT_TRUE(screen->tap("btnLoginClicked:"));
    EXPECT_TRUE(screen->btnRemember->tap());
    EXPECT_TRUE(screen->btnRemember->isSelected());
    // Two characters send two events, and each handler call sees the text as it stands by then:
    // "a", then "ab".
    screen->txtPassword->type("ab");
    EXPECT_TRUE(screen->view()->findByName("viewBanner")->tap());
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"login btnLogin", "remember", "changed a", "changed ab", "banner"}));
    EXPECT_FALSE(screen->tap("btnBackClicked:"));  // its page is not on screen
    // The same tap succeeds once the page holding the button is the current view, and its handler
    // then switches back to the first page.
    screen->setView(screen->viewDone);
    EXPECT_TRUE(screen->tap("btnBackClicked:"));
    EXPECT_EQ(screen->view(), screen->viewStart);
    EXPECT_FALSE(screen->tap("noSuchAction:"));
}

TEST_F(Layouts, SwitchingPagesKeepsTheFrameInTheContainer) {
    auto screen = std::make_shared<SampleScreen>();
    window->setRootViewController(screen);
    screen->txtPhoneNumber->setText("0981234567");
    // With the screen in a window, setView() also swaps the superviews: the new page is attached
    // at the window's full bounds and the old one is detached.
    screen->setView(screen->viewDone);
    EXPECT_EQ(screen->viewDone->superview().get(), window.get());
    EXPECT_EQ(screen->viewDone->frame(), window->bounds());
    EXPECT_EQ(screen->viewStart->superview(), nullptr);
    screen->setView(screen->viewStart);
    // The detached page is kept alive by the screen's member, so text entered before the switch is
    // still there.
    EXPECT_EQ(screen->txtPhoneNumber->text(), "0981234567");  // pages keep their fields
}

// Declares what the sample lacks or has of another kind.
class WrongScreen : public ui::ViewController {
public:
    std::shared_ptr<ui::TextField> lbTitle;     // a label in the layout
    std::shared_ptr<ui::Label> lbMissing;       // not in the layout
    std::shared_ptr<ui::LayoutConstraint> heightConstraintNote;  // no such constraint
    WrongScreen() : ViewController("ToolkitSample") {
        bindOutlet("lbTitle", lbTitle);
        bindOutlet("lbMissing", lbMissing);
        bindOutlet("heightConstraintNote", heightConstraintNote);
        registerAction("btnLoginClicked:", [](ui::View&) {});
        registerAction("btnNeverWired:", [](ui::View&) {});
    }
};

TEST_F(Layouts, MissingOutletsWrongKindsAndStrayActionsAreReported) {
    auto screen = std::make_shared<WrongScreen>();
    // The order matters, since whole lists are compared: first the outlets in the order they were
    // bound, then layout actions without a handler, then handlers without a control.
    // btnLoginClicked: has both sides and so is absent.
    const std::vector<std::string> expected{
        "layout ToolkitSample: outlet lbTitle (TextField) is a Label",
        "layout ToolkitSample: outlet lbMissing (Label) missing",
        "layout ToolkitSample: outlet heightConstraintNote (LayoutConstraint) missing",
        "layout ToolkitSample: txtPassword names action txtPasswordChanged:, which is not registered",
        "layout ToolkitSample: btnRemember names action btnRememberClicked:, which is not registered",
        "layout ToolkitSample: viewBanner names action bannerTapped:, which is not registered",
        "layout ToolkitSample: btnBack names action btnBackClicked:, which is not registered",
        "layout ToolkitSample: no control names action btnNeverWired:",
    };
    EXPECT_EQ(screen->verifyLayout(), expected);
    // Loading goes ahead in spite of the problems and records the same list that the check
    // returned, also writing it to the log.
    screen->view();
    EXPECT_EQ(screen->layoutProblems(), expected);
    EXPECT_EQ(screen->lbTitle, nullptr);  // a wrong kind is not bound
    EXPECT_TRUE(log->contains("outlet lbMissing (Label) missing"));
}

TEST_F(Layouts, UnreadableLayoutsGiveAClearErrorAndAnEmptyView) {
    struct Case {
        const char* xml;
        const char* error;
    };
    const Case cases[] = {
        {"<ui><widget class=\"QWidget\"", "layout Bad: not XML"},
        {"<other/>", "layout Bad: no <ui> element"},
        {"<ui version=\"4.0\"/>", "layout Bad: no top-level <widget>"},
    };
    for (auto& c : cases) {
        auto r = ui::LayoutLoader::parse(c.xml, "Bad");
        EXPECT_FALSE(r);
        // rfind with position 0 matches only at the start, so the message may carry further detail
        // after the expected words.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
    auto missing = ui::LayoutLoader::load("NoSuchLayout");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("NoSuchLayout"), std::string::npos);

    auto screen = std::make_shared<ui::ViewController>("NoSuchLayout");
    // A controller whose layout cannot be loaded still gets a usable, non-null view of 390 by 780;
    // the reason goes to the log.
    ASSERT_NE(screen->view(), nullptr);
    EXPECT_EQ(screen->view()->frame().size, (ui::Size{390, 780}));
    EXPECT_TRUE(log->contains("NoSuchLayout"));
}

TEST_F(Layouts, UnknownClassesAndValuesAreWarnedAbout) {
    auto r = ui::LayoutLoader::parse(R"(<ui version="4.0"><widget class="QWidget" name="root">
        <widget class="QDial" name="dial"/>
        <widget class="QLabel" name="lb"><property name="textColor" stdset="0"><string>teal-ish</string></property></widget>
        </widget></ui>)", "Odd");
    // Unknown classes and values do not fail the parse. The widget is kept under its name as a
    // plain view, and each oddity becomes a warning.
    ASSERT_TRUE(r);
    EXPECT_EQ(r.layout->view("dial")->kind(), ui::ViewKind::View);
    EXPECT_EQ(r.layout->warnings, (std::vector<std::string>{"Odd: dial: class QDial read as a plain view",
                                                            "Odd: lb: textColor teal-ish is not a colour"}));
}

// A cell reads its own layout, from a folder of layouts made for the test.
class SampleCell : public ui::TableViewCell {
public:
    std::shared_ptr<ui::Label> lbTitle;
    int taps = 0;
    // The constructor only names the cell and its bindings; nothing is read until loadLayout() is
    // called.
    SampleCell() : TableViewCell("SampleCell") {
        bindOutlet("lbTitle", lbTitle);
        registerAction("btnMoreClicked:", [this](ui::View&) { ++taps; });
    }
};

TEST_F(Layouts, ACellBindsItsOutletsAndActionsFromALayout) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("toolkit-cell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the cell reads it.
    std::ofstream(dir / "SampleCell.ui") << R"(<ui version="4.0"><widget class="QWidget" name="SampleCell">
        <property name="geometry"><rect><x>0</x><y>0</y><width>390</width><height>70</height></rect></property>
        <widget class="QLabel" name="lbTitle"><property name="text"><string>Thanh toan</string></property></widget>
        <widget class="QPushButton" name="btnMore">
          <property name="geometry"><rect><x>340</x><y>10</y><width>40</width><height>40</height></rect></property>
          <property name="action" stdset="0"><string>btnMoreClicked:</string></property></widget>
        </widget></ui>)";
    // The layout directory is shared by the whole process, so it is saved here and put back before
    // any expectation runs. A failing ASSERT leaves the test at once, and later tests would
    // otherwise look for layouts in a deleted folder.
    const auto previous = ui::LayoutLoader::directory();
    ui::LayoutLoader::setDirectory(dir);
    auto cell = std::make_shared<SampleCell>();
    const bool loaded = cell->loadLayout("SampleCell");
    auto wrong = std::make_shared<SampleCell>();
    const bool missingLoads = wrong->loadLayout("NoSuchCell");
    ui::LayoutLoader::setDirectory(previous);
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(loaded);
    EXPECT_FALSE(missingLoads);
    ASSERT_NE(cell->lbTitle, nullptr);
    EXPECT_EQ(cell->lbTitle->text(), "Thanh toan");
    // The size comes from the geometry of the layout's root widget.
    EXPECT_EQ(cell->frame().size, (ui::Size{390, 70}));
    // The content view follows the cell when it is resized, here from 390 points wide to 320.
    cell->setFrame(ui::makeRect(0, 0, 320, 70));
    EXPECT_EQ(cell->contentView()->frame(), ui::makeRect(0, 0, 320, 70));
    EXPECT_TRUE(cell->tap("btnMoreClicked:"));
    EXPECT_EQ(cell->taps, 1);
}

TEST_F(Layouts, AConstraintMovesItsViewOverTheGivenTime) {
    auto screen = std::make_shared<SampleScreen>();
    auto note = screen->view()->findByName("viewNote");
    std::vector<double> heights;
    // The note is captured by reference, so the view's own observer does not hold a shared pointer
    // that would keep it alive. Only frame changes are collected.
    note->addObserver([&](ui::Property p) {
        if (p == ui::Property::Frame) heights.push_back(note->frame().height());
    });
    screen->heightContraint->setConstant(110);
    // Setting the constant does not move the view by itself; this call starts the animated move
    // towards it. No time has passed yet, so the height is still 0.
    screen->view()->layoutIfNeeded(500ms);
    EXPECT_DOUBLE_EQ(note->frame().height(), 0);
    loop->advance(250ms);
    // Half of 500 ms should give half of 110, which is 55. The tolerance of 110 / 30, about 3.7
    // points, allows for the animation moving in steps.
    EXPECT_NEAR(note->frame().height(), 55, 110 / 30.0);
    loop->advance(250ms);
    EXPECT_DOUBLE_EQ(note->frame().height(), 110);
    EXPECT_FALSE(screen->heightContraint->isAnimating());
    // The height never went back on its way up, whatever the number of steps.
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));

    screen->heightContraint->setConstant(0);  // without layoutIfNeeded: the next layout pass
    EXPECT_DOUBLE_EQ(note->frame().height(), 110);
    // The pending layout pass runs here and takes the height from 110 to 0 without advancing the
    // clock.
    loop->runPending();
    EXPECT_DOUBLE_EQ(note->frame().height(), 0);
}
