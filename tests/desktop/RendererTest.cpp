// The generic renderer against the toolkit's sample layout and model trees made in code: the
// widgets come from the layout file, model changes reach them, a person's input reaches the model.

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "desktop/ModelWidgets.h"
#include "desktop/PhoneWindow.h"
#include "desktop/Renderer.h"
#include "platform/RunLoop.h"
#include "tests/desktop/QtFixture.h"
#include "toolkit/AlertView.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/LoadingOverlay.h"
#include "toolkit/NavigationController.h"
#include "toolkit/PickerView.h"
#include "toolkit/TableView.h"
#include "toolkit/TextField.h"
#include "toolkit/Toast.h"
#include "toolkit/Window.h"

namespace desktoptest {
namespace {

// The screen the renderer shows in these tests. Its outlets and actions are tied to the layout by
// name, and each action leaves a trace, either in heard or in the model's own state, by which a
// test can tell that a widget's event arrived.
class SampleScreen : public ui::ViewController {
public:
    // Two pages of one layout. Only the page set as the view has widgets, so btnBack cannot be
    // found until viewDone is set.
    std::shared_ptr<ui::View> viewStart, viewDone;
    std::shared_ptr<ui::TextField> txtPhoneNumber, txtPassword;
    std::shared_ptr<ui::Button> btnLogin, btnRemember;
    std::shared_ptr<ui::Label> lbTitle;
    std::shared_ptr<ui::TableView> tbHistory;
    std::shared_ptr<ui::PickerView> picker;
    // Actions in order of arrival. Each test gets a new fixture and so starts with an empty list,
    // which lets a test compare the whole list and catch an action sent twice.
    std::vector<std::string> heard;

    SampleScreen() : ViewController("ToolkitSample") {
        bindPage("viewStart", viewStart);
        bindPage("viewDone", viewDone);
        bindOutlet("txtPhoneNumber", txtPhoneNumber);
        bindOutlet("txtPassword", txtPassword);
        bindOutlet("btnLogin", btnLogin);
        bindOutlet("btnRemember", btnRemember);
        bindOutlet("lbTitle", lbTitle);
        bindOutlet("tbHistory", tbHistory);
        bindOutlet("picker", picker);
        // The sender's name goes into the entry, so "login btnLogin" shows which view the action
        // came from as well as that it ran.
        registerAction("btnLoginClicked:", [this](ui::View& s) { heard.push_back("login " + s.objectName()); });
        registerAction("btnRememberClicked:", [this](ui::View&) { btnRemember->setSelected(!btnRemember->isSelected()); });
        // The text is read from the model, not from the widget, so the entry also proves that the
        // model already holds the new text when the action runs.
        registerAction("txtPasswordChanged:", [this](ui::View&) { heard.push_back("changed " + txtPassword->text()); });
        registerAction("bannerTapped:", [this](ui::View&) { heard.push_back("banner"); });
        registerAction("btnBackClicked:", [this](ui::View&) { setView(viewStart); });
    }
};

// At most four characters, digits only: the kind of rule the screens' delegates apply.
class FourDigits : public ui::TextFieldDelegate {
public:
    // Returning false refuses the edit, and both the model and the widget keep the text they had.
    bool textField(ui::TextField& f, ui::TextRange range, const std::string& replacement) override {
        // One character that is no digit refuses the whole replacement. An empty replacement,
        // which is a deletion, passes this loop.
        for (char c : replacement) if (c < '0' || c > '9') return false;
        // The length the text would have after the edit, in UTF-16 units like the range. Typing a
        // fifth digit after "1234" gives 4 - 0 + 1 = 5 and is refused; Backspace gives 4 - 1 + 0 =
        // 3 and is accepted.
        return ui::utf16Length(f.text()) - range.length + ui::utf16Length(replacement) <= 4;
    }
};

class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::string> rows;
    std::vector<int> selected;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return static_cast<int>(rows.size()); }
    // A new cell gets its label once, while a reused one brings the label it had. The text is
    // therefore set outside the branch: set only for new cells, it would leave a reused cell
    // showing its earlier row.
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>("row");
            auto label = std::make_shared<ui::Label>(ui::makeRect(10, 0, 300, 70));
            // The widget takes over this name, and the table test finds the row labels by it.
            label->setObjectName("rowLabel");
            cell->addSubview(label);
        }
        // The cast is unchecked and relies on the label being the cell's first subview.
        std::static_pointer_cast<ui::Label>(cell->subviews().front())->setText(rows[static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath ip) override { selected.push_back(ip.row); }
};

class Wheels : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    std::vector<std::pair<int, int>> turns;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int c) override { return c == 0 ? 31 : 12; }
    // Rows count from 0 and titles from 1, so row 4 of the first wheel reads "5".
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int c) override {
        return c == 0 ? std::to_string(row + 1) : "tháng " + std::to_string(row + 1);
    }
    double pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 35; }
    // Stored as component first, then row, the reverse of the argument order: row 5 of the left
    // wheel becomes {0, 5}.
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int c) override { turns.emplace_back(c, row); }
};

class Tapped : public ui::AlertViewDelegate {
public:
    // Button indexes as the alert reports them: 0 for the cancel button, 1 for the first of the
    // other titles.
    std::vector<long> taps;
    void alertView(ui::AlertView&, long index) override { taps.push_back(index); }
};

class Renderer : public QtTest {
protected:
    // The model window has its root and is key before the phone takes it over. The wait for
    // activation matters because Qt gives keyboard focus only in an active window, and the typing
    // and Escape tests depend on it. A constructor cannot use ASSERT_TRUE, which returns from the
    // function, hence EXPECT_TRUE.
    Renderer() {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        phone.setModelWindow(window);
        phone.show();
        phone.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&phone));
    }
    // This body runs before any member is destroyed, so the phone lets go of the model while the
    // window and the screen are both still alive.
    ~Renderer() override { phone.setModelWindow(nullptr); }

    template <class W = QWidget>
    W* widget(const char* name) {
        // Searches the whole widget tree at the time of the call and gives null when the name is
        // missing or belongs to a widget of another type. Look a widget up again after a page
        // switch instead of keeping the old pointer.
        return phone.findChild<W*>(QString::fromLatin1(name));
    }
    // Finds a widget by its model object, which also serves views without a name. It gives null
    // once the view's widget is gone, and several tests wait for exactly that.
    QWidget* widgetOf(const ui::View& v) { return phone.renderer().widgetFor(v); }
    // A click where a widget is on screen, as the mouse does it: whatever is on top gets it.
    void clickOver(QWidget* w) {
        // QTest::mouseClick on a widget delivers the event to that widget even when something
        // covers it. Sent to the window handle instead, the click goes through Qt's own hit
        // testing, which the alert and overlay tests need.
        QTest::mouseClick(phone.windowHandle(), Qt::LeftButton, {}, w->mapTo(&phone, w->rect().center()));
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<SampleScreen> screen = std::make_shared<SampleScreen>();
    // Declared last and so destroyed first, before the screen and the window it was showing.
    desktop::PhoneWindow phone;
};

TEST_F(Renderer, WidgetsComeFromTheLayoutFileByObjectName) {
    // Checked first, since a name that does not match the layout would make the lookups below fail
    // with less to go on.
    ASSERT_TRUE(screen->verifyLayout().empty());
    // Each case carries its own check as a lambda without captures, which converts to a plain
    // function pointer, so that one table can test for different widget classes.
    struct Case {
        const char* name;
        bool (*fits)(QWidget*);
    };
    const Case cases[] = {
        {"txtPhoneNumber", [](QWidget* w) { return dynamic_cast<desktop::FieldWidget*>(w) != nullptr; }},
        {"txtPassword", [](QWidget* w) { return dynamic_cast<desktop::FieldWidget*>(w) != nullptr; }},
        {"btnLogin", [](QWidget* w) { return dynamic_cast<desktop::ButtonWidget*>(w) != nullptr; }},
        {"lbTitle", [](QWidget* w) { return dynamic_cast<desktop::LabelWidget*>(w) != nullptr; }},
        {"iconPhone", [](QWidget* w) { return dynamic_cast<desktop::LabelWidget*>(w) != nullptr; }},
        {"viewBanner", [](QWidget* w) { return dynamic_cast<desktop::ViewWidget*>(w) != nullptr; }},
        {"picker", [](QWidget* w) { return dynamic_cast<desktop::ViewWidget*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = widget(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(c.fits(w));
        EXPECT_EQ(w->property("fromLayout").toString(), QStringLiteral("ToolkitSample"));
        auto model = screen->view()->findByName(c.name);
        ASSERT_TRUE(model);
        // Closes the circle: the name leads to a widget and to a model view, and that view must
        // lead back to the same widget.
        EXPECT_EQ(widgetOf(*model), w);
        const auto f = model->frame();
        // Small controls reach a little beyond their frame, to a 44-point tap target.
        EXPECT_EQ(w->geometry(), QRect(static_cast<int>(f.x()), static_cast<int>(f.y()), static_cast<int>(f.width()),
                                       static_cast<int>(f.height()))
                                     .marginsAdded(desktop::bindingOf(w)->touchMargins()));
    }
    // The other page of the file is not on screen.
    EXPECT_EQ(widget("btnBack"), nullptr);
}

// Apart from the page switches, every check directly follows its setter without waiting, so a
// model change has to reach the widget before the setter returns. The pointers are kept across
// changes, so the widget must also be updated in place, not replaced.
TEST_F(Renderer, ModelChangesReachTheWidgets) {
    auto* title = widget<QLabel>("lbTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Đăng nhập"));
    screen->lbTitle->setText("Thanh toán");
    EXPECT_EQ(title->text(), QStringLiteral("Thanh toán"));
    screen->lbTitle->setTextColor(ui::Color::fromRGB255(255, 0, 0));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    screen->lbTitle->setHidden(true);
    EXPECT_FALSE(title->isVisible());
    screen->lbTitle->setHidden(false);
    EXPECT_TRUE(title->isVisible());

    screen->btnLogin->setFrame(ui::makeRect(30, 300, 200, 50));
    // At 200 by 50 the button already exceeds the 44-point tap target both ways, so its geometry
    // is the bare frame with no margins added.
    EXPECT_EQ(widget("btnLogin")->geometry(), QRect(30, 300, 200, 50));

    auto* password = widget<QLineEdit>("txtPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    screen->txtPassword->setSecureTextEntry(false);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    screen->txtPhoneNumber->setText("0981234567");
    EXPECT_EQ(widget<QLineEdit>("txtPhoneNumber")->text(), QStringLiteral("0981234567"));

    // A field's frame image by name: the red one draws red pixels at the field's edge.
    auto edgeRedness = [&] {
        // Draws the widget into an image and samples the middle column of the top three pixel
        // rows, keeping the reddest pixel so that the frame line may lie on any of them.
        const QImage img = widget("txtPhoneNumber")->grab().toImage();
        int most = -255;
        for (int y = 0; y < 3; ++y) {
            const QColor c = img.pixelColor(img.width() / 2, y);
            // Red minus green is 255 for pure red and 0 for white or any grey, so brightness alone
            // does not count. The start value of -255 is the lowest the difference can be.
            most = std::max(most, c.red() - c.green());
        }
        return most;
    };
    screen->txtPhoneNumber->setBackgroundImage("textfield_red_frame");
    EXPECT_GT(edgeRedness(), 80);
    screen->txtPhoneNumber->setBackgroundImage("textfield_frame");
    EXPECT_LT(edgeRedness(), 20);

    // Pages switch: the other page's widgets come from the same file.
    screen->setView(screen->viewDone);
    // The new page's widgets need not be there at once, so the wait asks for both existence and
    // visibility.
    ASSERT_TRUE(waitFor([&] { return widget("btnBack") && widget("btnBack")->isVisible(); }));
    EXPECT_EQ(widget("btnBack")->property("fromLayout").toString(), QStringLiteral("ToolkitSample"));
    // The click runs btnBackClicked:, which sets viewStart again, so this covers the way back as
    // well.
    QTest::mouseClick(widget("btnBack"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return widget("btnLogin") && widget("btnLogin")->isVisible(); }));
}

TEST_F(Renderer, TypingGoesThroughTheDelegateAndTheModelWins) {
    auto rule = std::make_shared<FourDigits>();
    screen->txtPhoneNumber->setDelegate(rule);
    auto* field = widget<QLineEdit>("txtPhoneNumber");
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(screen->txtPhoneNumber->isFirstResponder());
    // Key by key: "1" and "2" are taken, "a" is refused, "3" and "4" are taken, and "5" would make
    // five characters and is refused. Both sides end with "1234".
    QTest::keyClicks(field, "12a345");
    EXPECT_EQ(screen->txtPhoneNumber->text(), "1234");
    EXPECT_EQ(field->text(), QStringLiteral("1234"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(screen->txtPhoneNumber->text(), "123");

    // Every edit of the password field sends its action; Vietnamese text arrives as UTF-8.
    auto* password = widget<QLineEdit>("txtPassword");
    QTest::mouseClick(password, Qt::LeftButton);
    EXPECT_TRUE(screen->txtPassword->isFirstResponder());
    // Focusing one field must take the first responder state away from the other.
    EXPECT_FALSE(screen->txtPhoneNumber->isFirstResponder());
    typeText(password, QStringLiteral("mậ"));
    EXPECT_EQ(screen->txtPassword->text(), "mậ");
    // Only the last entry is compared, because earlier edits of the field leave entries of their
    // own.
    EXPECT_EQ(screen->heard.back(), "changed mậ");

    // The model ends editing: the widget loses the focus.
    screen->view()->endEditing();
    EXPECT_FALSE(password->hasFocus());
}

TEST_F(Renderer, TapsReachActionsAndStatesShow) {
    QTest::mouseClick(widget("btnLogin"), Qt::LeftButton);
    // Comparing the whole list shows that one click sends one action and no more.
    EXPECT_EQ(screen->heard, (std::vector<std::string>{"login btnLogin"}));
    EXPECT_FALSE(screen->btnRemember->isSelected());
    QTest::mouseClick(widget("btnRemember"), Qt::LeftButton);
    EXPECT_TRUE(screen->btnRemember->isSelected());
    // A plain view with an action is tapped too.
    QTest::mouseClick(widget("viewBanner"), Qt::LeftButton);
    EXPECT_EQ(screen->heard.back(), "banner");
    // A disabled button takes no tap.
    screen->btnLogin->setEnabled(false);
    QTest::mouseClick(widget("btnLogin"), Qt::LeftButton);
    // The count is still 1, from the click at the start of the test; the click on the disabled
    // button added nothing.
    EXPECT_EQ(std::count(screen->heard.begin(), screen->heard.end(), "login btnLogin"), 1);
}

TEST_F(Renderer, TableRowsComeFromTheDataSourceAndTapsSelect) {
    auto rows = std::make_shared<Rows>();
    rows->rows = {"Giao dịch 1", "Giao dịch 2", "Giao dịch 3", "Giao dịch 4"};
    screen->tbHistory->setRowHeight(70);
    screen->tbHistory->setDataSource(rows);
    screen->tbHistory->setDelegate(rows);
    // The rows are read from the source on reload, so the source and the row height are set before
    // it.
    screen->tbHistory->reloadData();
    QWidget* table = widgetOf(*screen->tbHistory);
    ASSERT_NE(table, nullptr);
    auto labels = [&] {
        QStringList shown;
        // A label counts as shown only if it is not hidden within the table and its cell overlaps
        // the table's area. Scrolled-out cells may keep their widgets, so finding a label is not
        // enough.
        for (auto* l : table->findChildren<QLabel*>(QStringLiteral("rowLabel")))
            if (l->isVisibleTo(table) && table->rect().intersects(QRect(l->parentWidget()->pos(), l->size())))
                shown << l->text();
        // Child order need not follow row order, least of all with reused cells, so the titles are
        // sorted before they are compared.
        shown.sort();
        return shown;
    };
    // With 70-point rows the fourth starts at y 210, outside the table's area until it is
    // scrolled.
    EXPECT_EQ(labels(), (QStringList{"Giao dịch 1", "Giao dịch 2", "Giao dịch 3"}));
    // The second row's cell, tapped.
    auto cell = screen->tbHistory->cellForRow({0, 1});
    ASSERT_TRUE(cell);
    QTest::mouseClick(widgetOf(*cell), Qt::LeftButton);
    EXPECT_EQ(rows->selected, std::vector<int>{1});
    // The wheel scrolls the model's content offset; the fourth row comes into view.
    QWheelEvent wheel(QPointF(100, 50), table->mapToGlobal(QPointF(100, 50)), QPoint(0, -140), QPoint(0, -140),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event may live on the stack and the offset can
    // be read on the next line. The negative delta moves the content up, which makes the offset
    // grow.
    QApplication::sendEvent(table, &wheel);
    EXPECT_GT(screen->tbHistory->contentOffset().y, 0);
    EXPECT_TRUE(labels().contains(QStringLiteral("Giao dịch 4")));
}

TEST_F(Renderer, PickerWheelsTurnTheModel) {
    auto wheels = std::make_shared<Wheels>();
    screen->picker->setDataSource(wheels);
    screen->picker->setDelegate(wheels);
    screen->picker->reloadAllComponents();
    // Selecting from code is not reported to the delegate: the list of turns at the end of the
    // test has no {0, 4}.
    screen->picker->selectRow(4, 0, false);
    QWidget* w = widgetOf(*screen->picker);
    ASSERT_NE(w, nullptr);
    // A click one row below the middle of the left column turns that wheel one row on.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 4, w->height() / 2 + 35));
    // The click lies 35 points below the middle, exactly one row height, and at a quarter of the
    // width, inside the left of two columns. Row 4 therefore becomes 5.
    EXPECT_EQ(screen->picker->selectedRowInComponent(0), 5);
    // Three quarters of the width lies in the right column. An angle delta of 120 is one notch of
    // an ordinary wheel, and with the minus sign it turns that column from row 0 to row 1. The
    // pixel delta stays empty, as such a mouse sends none.
    QWheelEvent wheel(QPointF(w->width() * 3 / 4, 40), w->mapToGlobal(QPointF(w->width() * 3 / 4, 40)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(screen->picker->selectedRowInComponent(1), 1);
    EXPECT_EQ(wheels->turns, (std::vector<std::pair<int, int>>{{0, 5}, {1, 1}}));
}

TEST_F(Renderer, AlertsShowOneAtATimeAndButtonsAnswer) {
    // Both alerts report to the same delegate, so its list shows the answers in the order they
    // were given.
    auto delegate = std::make_shared<Tapped>();
    auto first = std::make_shared<ui::AlertView>("Thông báo", "Sai mật khẩu", delegate, "OK",
                                                 std::vector<std::string>{"Thử lại"});
    auto second = std::make_shared<ui::AlertView>("Warning", "You denied access contact!", delegate, "OK");
    first->show(*window);
    // Shown while the first is still up, so it has to wait; the title checked below is still the
    // first alert's.
    second->show(*window);
    ASSERT_TRUE(waitFor([&] { return widget("alertBox") != nullptr; }));
    auto* title = widget<QLabel>("alertTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Thông báo"));
    EXPECT_EQ(widget<QLabel>("alertMessage")->text(), QStringLiteral("Sai mật khẩu"));
    // The alert covers the screen: the login button cannot be reached.
    clickOver(widget("btnLogin"));
    EXPECT_TRUE(screen->heard.empty());
    QTest::mouseClick(widget("alertButton1"), Qt::LeftButton);
    // The button "Thử lại" is the first of the other titles and reports 1, as "OK" holds index 0.
    EXPECT_EQ(delegate->taps, std::vector<long>{1});
    // The title is looked up anew on each try, because the first alert's label may go away with
    // its box. The visibility check keeps a box that is just closing from being taken for the
    // second alert.
    ASSERT_TRUE(waitFor([&] {
        auto* t = widget<QLabel>("alertTitle");
        return t && t->isVisible() && t->text() == QStringLiteral("Warning");
    }));
    // Escape is the cancel button.
    QTest::keyClick(&phone, Qt::Key_Escape);
    EXPECT_EQ(delegate->taps, (std::vector<long>{1, 0}));
    EXPECT_FALSE(window->visibleAlert());
}

TEST_F(Renderer, LoadingOverlayTakesAllInputUntilHidden) {
    // The screen arrives with its first field's keyboard; the overlay comes over none.
    ASSERT_TRUE(waitFor([&] { return screen->txtPhoneNumber->isFirstResponder(); }));
    // Editing ends only after the wait has seen the focus arrive. Ended earlier, a late focus
    // could make the first responder check below fail whatever the overlay did.
    screen->view()->endEditing();
    auto overlay = ui::LoadingOverlay::showIn(screen->view(), false);
    QWidget* ow = widgetOf(*overlay);
    ASSERT_NE(ow, nullptr);
    EXPECT_TRUE(ow->isVisible());
    // A child's geometry is relative to its parent, so equality with the view's rect means the
    // overlay starts at its top left corner and covers it whole.
    EXPECT_EQ(ow->geometry(), widgetOf(*screen->view())->rect());
    auto labels = ow->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("Loading..."));
    clickOver(widget("btnLogin"));
    // A tap on a field adds nothing to heard, so the field's first responder state is checked
    // separately below.
    clickOver(widget("txtPhoneNumber"));
    EXPECT_TRUE(screen->heard.empty());
    EXPECT_FALSE(screen->txtPhoneNumber->isFirstResponder());
    // Dimmed: the screen's white shows darker through it.
    const QImage shot = phone.grab().toImage();
    // Lightness runs from 0 to 255 and plain white gives 255, so a value below 160 shows that the
    // dimming is really drawn.
    EXPECT_LT(shot.pixelColor(10, 700).lightness(), 160);
    ui::LoadingOverlay::hideAllIn(*screen->view(), true);
    // The last click must wait for this, since an overlay still on screen would swallow it.
    ASSERT_TRUE(waitFor([&] { return widgetOf(*overlay) == nullptr; }));
    clickOver(widget("btnLogin"));
    EXPECT_EQ(screen->heard, std::vector<std::string>{"login btnLogin"});
}

TEST_F(Renderer, ToastFadesAsTheModelSaysAndGoes) {
    // The toast's timing runs on a virtual clock: the test moves it and reads what is drawn.
    auto clock = std::make_shared<platform::RunLoop>();
    // Copies the current environment and changes only the main queue. This has to be in place
    // before the toast is shown, so that its timing runs on the clock the test moves.
    platform::Environment e = platform::environment();
    e.mainQueue = clock;
    platform::ScopedEnvironment virtualTime(std::move(e));

    window->toasts().show("Quét mã không thành công", screen->view());
    auto toast = window->toasts().current();
    ASSERT_TRUE(toast);
    QWidget* tw = widgetOf(*toast);
    ASSERT_NE(tw, nullptr);
    EXPECT_EQ(tw->findChild<QLabel*>()->text(), QStringLiteral("Quét mã không thành công"));
    // Fading in: halfway, drawn through an opacity of about one half; then fully.
    clock->advance(ui::ToastQueue::kFadeIn / 2);
    EXPECT_NEAR(toast->alpha(), 0.5, 0.05);
    // The opacity effect is there only while the toast is partly transparent; at full alpha the
    // widget must have none, as checked after the next step.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(tw->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->opacity(), toast->alpha(), 0.01);
    clock->advance(ui::ToastQueue::kFadeIn / 2);
    EXPECT_EQ(toast->alpha(), 1);
    EXPECT_EQ(tw->graphicsEffect(), nullptr);
    // Bottom edge 50 points above the screen's bottom, centred.
    const QRect g = tw->geometry();
    // QRect::bottom() is y + height - 1, the last row inside, so 1 is added to get the edge
    // itself.
    EXPECT_EQ(g.bottom() + 1, widgetOf(*screen->view())->height() - 50);
    // 195 is half of the 390-point screen width; the tolerance of 1 covers rounding when the
    // toast's width is odd.
    EXPECT_NEAR(g.center().x(), 195, 1);
    // Shown until the fade-out starts, then gone when it ends.
    clock->advance(ui::ToastQueue::kFadeOutStart - ui::ToastQueue::kFadeIn);
    // The earlier steps add up to kFadeIn, so this one brings the clock to kFadeOutStart counted
    // from the show: the fade-out is only beginning and the toast is still current.
    EXPECT_EQ(window->toasts().current(), toast);
    clock->advance(ui::ToastQueue::kFadeOut);
    EXPECT_EQ(window->toasts().current(), nullptr);
    // The model drops the toast first and its widget may follow later. The local pointer keeps the
    // toast alive, so it can still be used to ask for the widget.
    EXPECT_TRUE(waitFor([&] { return widgetOf(*toast) == nullptr; }));
}

TEST_F(Renderer, PopupOverDimmedBackgroundClosesOnATap) {
    auto popup = std::make_shared<ui::ViewController>();
    ui::PopupOptions options;
    options.size = {350, 255};
    screen->presentPopup(popup, options, true);
    auto dim = popup->presentationBackground();
    ASSERT_TRUE(dim);
    ASSERT_TRUE(waitFor([&] { return widgetOf(*dim) && widgetOf(*popup->view()); }));
    // The popup is centred: 20 points remain on each side of its 350 in a width of 390.
    EXPECT_EQ(widgetOf(*popup->view())->geometry(), QRect(20, 263, 350, 255));  // y 262.5, rounded
    // 60 % black over the white screen.
    const QImage shot = phone.grab().toImage();
    // White at 255 under 60 % black leaves 255 * 0.4 = 102. The point (5, 5) lies outside the
    // popup, which starts at (20, 263).
    EXPECT_NEAR(shot.pixelColor(5, 5).lightness(), 102, 6);
    QTest::mouseClick(widgetOf(*dim), Qt::LeftButton, {}, QPoint(10, 10));
    // The model lets go of the popup first; the removal of the dimming widget is waited for
    // separately.
    ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
    EXPECT_TRUE(waitFor([&] { return widgetOf(*dim) == nullptr; }));
}

TEST_F(Renderer, EscapeAndASwipeGoBackInANavigationStack) {
    auto second = std::make_shared<ui::ViewController>();
    auto third = std::make_shared<ui::ViewController>();
    // The stack gets a SampleScreen of its own as its root, and the navigation controller then
    // replaces the fixture's screen in the window.
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<SampleScreen>());
    window->setRootViewController(nav);
    nav->pushViewController(second, false);
    nav->pushViewController(third, false);
    ASSERT_TRUE(waitFor([&] { return widgetOf(*nav->navigationBar()) != nullptr; }));
    QTest::keyClick(&phone, Qt::Key_Escape);
    // Escape takes off one controller only: the third goes and the second is on top.
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() == second; }));
    QWidget* content = widgetOf(*window);
    // Press, move and release make one drag from 5 points off the left edge, 145 points to the
    // right and only 10 down, so it reads as a sideways swipe.
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(5, 400));
    QTest::mouseMove(content, QPoint(60, 405));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(150, 410));
    // The swipe removes the second controller, which leaves just the root.
    ASSERT_TRUE(waitFor([&] { return nav->viewControllers().size() == 1; }));
    // Hiding the bar hides its widget.
    nav->setNavigationBarHidden(true, false);
    // Either outcome is accepted, no widget at all or one that is not visible.
    EXPECT_FALSE(widgetOf(*nav->navigationBar()) && widgetOf(*nav->navigationBar())->isVisible());
}

}  // namespace
}  // namespace desktoptest
