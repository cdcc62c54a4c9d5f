/*
 * Checks the view tree, observers, touch routing, text focus, coordinate conversion and colour
 * parsing on plain objects. The tests use TEST without the fixture, so they set up no window and
 * no run loop, and effects are expected inside the call that causes them. A refusal shows as a
 * false result, an empty value or an unchanged tree, and the checks that follow it look at what is
 * left.
 */
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TextField.h"

using namespace toolkit_test;
using ui::Property;

TEST(ViewTree, SubviewsKnowTheirParentAndMoveBetweenParents) {
    auto a = std::make_shared<ui::View>();
    auto b = std::make_shared<ui::View>();
    auto child = std::make_shared<ui::Label>();
    child->setObjectName("lbName");
    a->addSubview(child);
    EXPECT_EQ(child->superview(), a);
    EXPECT_EQ(a->find<ui::Label>("lbName"), child);
    EXPECT_EQ(a->find<ui::Button>("lbName"), nullptr);  // wrong kind

    b->addSubview(child);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(child->superview(), b);
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(b->subviews().empty());

    // Both refusals are silent: addSubview() just leaves the tree as it was. Once b is inside a,
    // taking a into b would close a loop of parents, so b has to stay empty.
    b->addSubview(b);  // a view never contains itself
    a->addSubview(b);
    b->addSubview(a);  // nor its ancestor
    EXPECT_TRUE(b->subviews().empty());
}

TEST(ViewTree, ObserversHearRealChangesOnly) {
    auto label = std::make_shared<ui::Label>();
    std::vector<Property> heard;
    auto id = label->addObserver([&](Property p) { heard.push_back(p); });
    label->setText("Xin chào");
    label->setText("Xin chào");  // same value: no notification
    label->setHidden(true);
    label->setTextColor(ui::Color::fromRGB255(255, 0, 0));
    label->addSubview(std::make_shared<ui::View>());
    EXPECT_EQ(heard, (std::vector<Property>{Property::Text, Property::Hidden, Property::TextColor, Property::Subviews}));
    label->removeObserver(id);
    label->setText("other");
    EXPECT_EQ(heard.size(), 4u);
}

TEST(ViewTree, AnObserverMayRemoveItselfWhileNotified) {
    auto v = std::make_shared<ui::View>();
    int first = 0, second = 0;
    // Declared before the call and captured by reference, because the id is known only once
    // addObserver() has returned; a copy taken by the lambda would still be 0.
    ui::ObserverId id1 = 0;
    id1 = v->addObserver([&](Property) {
        ++first;
        v->removeObserver(id1);
    });
    v->addObserver([&](Property) { ++second; });
    v->setAlpha(0.5);
    v->setAlpha(0.7);
    EXPECT_EQ(first, 1);
    // The first observer leaves during the first change; the second must hear that change as well,
    // so a removal may not make the running notification skip it.
    EXPECT_EQ(second, 2);
}

TEST(ViewTree, TapsReachOnlyVisibleInteractiveUncoveredViews) {
    auto root = std::make_shared<ui::View>(ui::makeRect(0, 0, 300, 300));
    auto button = std::make_shared<ui::Button>(ui::makeRect(10, 10, 100, 40));
    int taps = 0;
    button->addAction(ui::ControlEvent::TouchUpInside, [&](ui::View&) { ++taps; });
    root->addSubview(button);
    EXPECT_TRUE(button->tap());

    // Each block has an unblock that undoes it, and the loop taps after both. A state left behind
    // would let a later case pass for the wrong reason.
    struct Case {
        const char* what;
        std::function<void()> block, unblock;
    };
    auto cover = std::make_shared<ui::View>(ui::makeRect(0, 0, 300, 300));
    cover->setBlocksTouches(true);
    auto elsewhere = std::make_shared<ui::View>(ui::makeRect(0, 200, 300, 100));
    elsewhere->setBlocksTouches(true);
    std::vector<Case> cases{
        {"hidden", [&] { button->setHidden(true); }, [&] { button->setHidden(false); }},
        {"parent hidden", [&] { root->setHidden(true); }, [&] { root->setHidden(false); }},
        {"transparent", [&] { button->setAlpha(0); }, [&] { button->setAlpha(1); }},
        {"interaction off", [&] { root->setUserInteractionEnabled(false); }, [&] { root->setUserInteractionEnabled(true); }},
        {"disabled", [&] { button->setEnabled(false); }, [&] { button->setEnabled(true); }},
        {"covered", [&] { root->addSubview(cover); }, [&] { cover->removeFromSuperview(); }},
    };
    for (auto& c : cases) {
        c.block();
        EXPECT_FALSE(button->tap()) << c.what;
        c.unblock();
        EXPECT_TRUE(button->tap()) << c.what;
    }
    // It covers y from 200 to 300, while the button ends at y = 50.
    root->addSubview(elsewhere);  // a blocker that does not cover the button
    EXPECT_TRUE(button->tap());
    root->insertSubview(cover, 0);  // a blocker below the button
    EXPECT_TRUE(button->tap());
    // One tap before the loop, one for each of the six unblocked cases and two after it: 1 + 6 + 2
    // = 9. Refused taps add nothing.
    EXPECT_EQ(taps, 1 + static_cast<int>(cases.size()) + 2);
}

TEST(ViewTree, EndEditingResignsTheFirstResponderInsideOnly) {
    auto screen = std::make_shared<ui::View>(ui::makeRect(0, 0, 300, 300));
    auto other = std::make_shared<ui::View>();
    auto field = std::make_shared<ui::TextField>(ui::makeRect(0, 0, 200, 40));
    screen->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(other->endEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(screen->endEditing());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(ui::TextField::firstResponder(), nullptr);
}

TEST(ViewTree, PointsConvertThroughScrollOffsets) {
    auto root = std::make_shared<ui::View>(ui::makeRect(0, 0, 300, 600));
    auto scroll = std::make_shared<ui::ScrollView>(ui::makeRect(0, 100, 300, 200));
    auto inner = std::make_shared<ui::View>(ui::makeRect(10, 20, 50, 50));
    root->addSubview(scroll);
    scroll->addSubview(inner);
    scroll->setContentOffset({0, 15});
    // y adds up from 20 in the scroll view, minus the offset of 15, plus 100 for the scroll view's
    // place in root: 105. The horizontal offset is 0, so x stays 10.
    auto p = inner->convertToAncestor({0, 0});
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 105);
}

TEST(Colors, ParseTheStyleSheetForms) {
    struct Case {
        const char* text;
        std::optional<ui::Color> expected;
    };
    // Eight hex digits put alpha first: 80 is 128, hence 128 / 255. The fourth number of rgba() is
    // also out of 255, so 153 gives 0.6. A wrong count of digits or numbers, a channel of 300 or
    // an unknown name gives nullopt.
    const Case cases[] = {
        {"#00695C", ui::Color::fromRGB255(0, 105, 92)},
        {"#fff", ui::Color::white()},
        {"#80000000", ui::Color::black().withAlpha(128 / 255.0)},
        {"rgb(185, 195, 194)", ui::Color::fromRGB255(185, 195, 194)},
        {"rgba(0,0,0,153)", ui::Color::black().withAlpha(0.6)},
        {"white", ui::Color::white()},
        {"transparent", ui::Color::clear()},
        {"#12345", std::nullopt},
        {"rgb(1,2)", std::nullopt},
        {"rgb(300,0,0)", std::nullopt},
        {"teal-ish", std::nullopt},
    };
    for (auto& c : cases) {
        auto got = ui::Color::parse(c.text);
        // An ASSERT, because going on after a mismatch could dereference an empty expected value
        // below.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(got->red, c.expected->red, 1e-9) << c.text;
            EXPECT_NEAR(got->green, c.expected->green, 1e-9) << c.text;
            EXPECT_NEAR(got->blue, c.expected->blue, 1e-9) << c.text;
            EXPECT_NEAR(got->alpha, c.expected->alpha, 1e-9) << c.text;
        }
    }
    EXPECT_EQ(ui::Color::fromRGB255(0, 191, 165).hex(), "#00BFA5");
}
