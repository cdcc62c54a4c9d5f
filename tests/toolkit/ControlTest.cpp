/*
 * Checks buttons and text fields as a person would use them: taps and typing go in, and the tests
 * read back text, state, events and delegate calls. The text field tests share a fixture whose
 * delegate vetoes long edits and whose counter rises with EditingChanged. Typed and pasted text
 * passes the delegate before it reaches the field, while setText goes round both delegate and
 * event. Typing also takes the keyboard focus, so "begin" comes ahead of the first edit in the
 * journal.
 */
#include <gtest/gtest.h>

#include "ToolkitFixture.h"
#include "toolkit/Button.h"
#include "toolkit/TextField.h"

using namespace toolkit_test;

TEST(ButtonStates, TheShownValueFollowsTheStateAndFallsBackToNormal) {
    ui::Button b;
    b.setImage("ic_hidden_pass");
    b.setImage("ic_show_pass", ui::ControlState::Selected);
    b.setTitle("Từ ngày");
    b.setTitleColor(ui::Color::fromRGB255(188, 188, 188));
    EXPECT_EQ(b.currentImage(), "ic_hidden_pass");
    b.setSelected(true);
    EXPECT_EQ(b.currentImage(), "ic_show_pass");
    EXPECT_EQ(b.currentTitle(), "Từ ngày");  // no selected title: the normal one
    EXPECT_EQ(b.currentTitleColor(), ui::Color::fromRGB255(188, 188, 188));
    // The button is still selected here, yet Disabled wins in state(). No image was set for
    // Disabled, so the normal one shows, not the selected one.
    b.setEnabled(false);
    EXPECT_EQ(b.state(), ui::ControlState::Disabled);
    EXPECT_EQ(b.currentImage(), "ic_hidden_pass");
    // Asking for one state's image gives just what was set for it, with no fallback;
    // currentImage() is the call that falls back.
    EXPECT_EQ(b.image(ui::ControlState::Highlighted), "");
}

TEST(ButtonTaps, ATapSendsTouchUpInsideOnceToEachAction) {
    auto b = std::make_shared<ui::Button>(ui::makeRect(0, 0, 20, 20));
    std::vector<std::string> heard;
    b->addAction(ui::ControlEvent::TouchUpInside, [&](ui::View& sender) {
        EXPECT_EQ(&sender, b.get());
        heard.push_back("first");
    });
    b->addAction(ui::ControlEvent::TouchUpInside, [&](ui::View&) { heard.push_back("second"); });
    b->addAction(ui::ControlEvent::EditingChanged, [&](ui::View&) { heard.push_back("wrong event"); });
    // Handlers run in the order they were added, and the highlight is gone again by the time tap()
    // returns.
    EXPECT_TRUE(b->tap());
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(b->isHighlighted());
}

// Refuses edits that would make the text longer than `limit` UTF-16 units, and keeps a journal.
struct LimitingDelegate : ui::TextFieldDelegate {
    std::size_t limit = 12;
    std::vector<std::string> journal;
    bool textField(ui::TextField& f, ui::TextRange range, const std::string& replacement) override {
        // Written before the verdict, so refused edits are in the journal too. The form is
        // location+length:replacement, so "1+2:" is a deletion of two units at unit 1.
        journal.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + ":" + replacement);
        // Length after the edit: present units, less those replaced, plus those inserted. Pasting
        // "123" after ten digits gives 10 - 0 + 3 = 13, over the limit of 12, so it is refused.
        return ui::utf16Length(f.text()) - range.length + ui::utf16Length(replacement) <= limit;
    }
    void textFieldDidBeginEditing(ui::TextField&) override { journal.push_back("begin"); }
    void textFieldDidEndEditing(ui::TextField&) override { journal.push_back("end"); }
};

class TextFieldTyping : public ToolkitTest {
protected:
    std::shared_ptr<ui::TextField> field = std::make_shared<ui::TextField>(ui::makeRect(0, 0, 200, 40));
    std::shared_ptr<LimitingDelegate> delegate = std::make_shared<LimitingDelegate>();
    int changes = 0;
    void SetUp() override {
        field->setDelegate(delegate);
        field->addAction(ui::ControlEvent::EditingChanged, [this](ui::View&) { ++changes; });
    }
};

TEST_F(TextFieldTyping, TypingOffersEachCharacterAtTheEndInUtf16Units) {
    EXPECT_TRUE(field->type("Hà😀a"));
    EXPECT_EQ(field->text(), "Hà😀a");
    EXPECT_EQ(delegate->journal,
              (std::vector<std::string>{"begin", "0+0:H", "1+0:à", "2+0:😀", "4+0:a"}));  // the emoji is two units
    // One event per code point, not per UTF-16 unit: four here, though the text is five units
    // long.
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextFieldTyping, RefusedCharactersAreLeftOutAndAPasteIsTakenWhole) {
    // One refused character makes the whole call return false, even though the twelve before it
    // were accepted and each sent its event.
    EXPECT_FALSE(field->type("1234567890123"));  // the 13th cannot be typed
    EXPECT_EQ(field->text(), "123456789012");
    EXPECT_EQ(changes, 12);
    field->setText("1234567890");  // programmatic: no delegate, no event
    EXPECT_EQ(changes, 12);
    EXPECT_FALSE(field->paste("123"));  // 13 in all: refused whole
    EXPECT_EQ(field->text(), "1234567890");
    EXPECT_TRUE(field->paste("12"));
    EXPECT_EQ(field->text(), "123456789012");
}

TEST_F(TextFieldTyping, DeleteBackwardRemovesOneCodePoint) {
    field->type("a😀");
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "a");
    // The "a" is unit 0 and the emoji units 1 and 2, so the delegate is offered both halves as one
    // range with an empty replacement.
    EXPECT_EQ(delegate->journal.back(), "1+2:");
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_FALSE(field->deleteBackward());  // nothing left
}

TEST_F(TextFieldTyping, AFieldThatCannotBeTouchedCannotBeTypedInto) {
    field->setHidden(true);
    EXPECT_FALSE(field->type("1"));
    EXPECT_EQ(field->text(), "");
    // Shown again first, so that the next refusal can come only from the disabled state.
    field->setHidden(false);
    field->setEnabled(false);
    EXPECT_FALSE(field->type("1"));
}

TEST_F(TextFieldTyping, OnlyOneFieldHasTheKeyboard) {
    auto other = std::make_shared<ui::TextField>(ui::makeRect(0, 50, 200, 40));
    field->type("a");
    // This field has no delegate, so the "end" read below must come from the first field losing
    // the keyboard.
    other->type("b");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_EQ(delegate->journal.back(), "end");
}

TEST_F(TextFieldTyping, TheRightViewSitsAtTheRightEdgeAndFollowsItsMode) {
    auto eye = std::make_shared<ui::Button>(ui::makeRect(0, 30, 20, 20));
    field->setRightView(eye);
    field->setRightViewMode(ui::RightViewMode::Always);
    // The field places the view and ignores the origin it came with: x = 200 - 20 = 180, y = (40 -
    // 20) / 2 = 10. The size is kept.
    EXPECT_EQ(eye->frame(), ui::makeRect(180, 10, 20, 20));
    EXPECT_EQ(eye->superview(), field);
    EXPECT_FALSE(eye->isHidden());
    field->setRightViewMode(ui::RightViewMode::WhileEditing);
    EXPECT_TRUE(eye->isHidden());
    field->becomeFirstResponder();
    EXPECT_FALSE(eye->isHidden());
    // Resizing the field moves the right view without another call: x = 300 - 20 = 280, y = (50 -
    // 20) / 2 = 15.
    field->setFrame(ui::makeRect(0, 0, 300, 50));
    EXPECT_EQ(eye->frame(), ui::makeRect(280, 15, 20, 20));

    int taps = 0;
    eye->addAction(ui::ControlEvent::TouchUpInside, [&](ui::View&) {
        ++taps;
        field->setSecureTextEntry(!field->isSecureTextEntry());
    });
    // Two taps flip secure entry on and off again, so the final value equals the initial one; the
    // tap count shows that both arrived.
    eye->tap();
    eye->tap();
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(field->isSecureTextEntry());
}
