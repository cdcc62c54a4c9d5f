// What the front end tells assistive technology and the on-screen keyboard, from the model: a
// name for every control a person can act on, on every screen; the keyboard's hints per field;
// the Tab order of the layout; Enter on a form; no tap target under 44 logical pixels.

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>

#include <functional>

#include "app/MainViewController.h"
#include "desktop/Accessibility.h"
#include "desktop/ModelWidgets.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "service/BackendManager.h"
#include "tests/desktop/AppFixture.h"
#include "tests/desktop/ScreenOwners.h"
#include "toolkit/LayoutLoader.h"

namespace desktoptest {
namespace {

// Every screen a person reaches, each pushed as its own navigation stack's second screen (with a
// back arrow).
const std::map<std::string, MakeScreen>& screens() { return layoutOwners(); }

QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

bool actionable(QWidget* w) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) return true;
    auto* b = desktop::bindingOf(w);
    auto model = b ? b->model() : nullptr;
    return model && desktop::isActionable(*model);
}

class Accessibility : public AppTest {
protected:
    // Signed in as the login screen leaves it, without the screen: the session as the sandbox knows it.
    void signIn() {
        auto login = waitForTop<LoginViewController>();
        ASSERT_NE(login, nullptr);
        typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
        typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
        click(controlFor(*login, "btnLoginClicked:"));
        ASSERT_NE(waitForTop<InputAmountViewController>(), nullptr);
    }
    // `screen` pushed over a plain root in a stack of its own, as the window's root.
    std::shared_ptr<ui::ViewController> showPushed(const std::shared_ptr<ui::ViewController>& screen) {
        auto stack = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        stack->pushViewController(screen, false);
        app->delegate()->window()->setRootViewController(stack);
        waitFor([&] { return screen->appearance() == ui::ViewController::Appearance::Appeared; });
        runFor(50ms);
        return screen;
    }
    // Every widget of the window a person can act on, as the layout shows it now.
    QList<QWidget*> actionableWidgets() {
        QList<QWidget*> out;
        for (QWidget* w : app->window().findChildren<QWidget*>()) {
            if (w->isVisibleTo(&app->window()) && actionable(w)) out << w;
        }
        return out;
    }
};

TEST_F(Accessibility, EveryActionableWidgetOfEveryScreenHasAName) {
    signIn();
    // The tab bar as it first comes up: the three tabs and the amount screen.
    int checked = 0;
    for (QWidget* w : actionableWidgets()) {
        EXPECT_FALSE(accessibleName(w).isEmpty()) << "tab bar: " << w->objectName().toStdString();
        ++checked;
    }
    for (const auto& [name, makeScreen] : screens()) {
        SCOPED_TRACE(name);
        auto screen = showPushed(makeScreen());
        const auto widgets = actionableWidgets();
        EXPECT_FALSE(widgets.isEmpty());
        for (QWidget* w : widgets) {
            const QString spoken = accessibleName(w);
            EXPECT_FALSE(spoken.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
            ++checked;
        }
        // The back arrow is an image: it gets a name of its own.
        auto back = screen->navigationItem().leftBarButtonItem();
        if (back && back->customView()) {
            EXPECT_EQ(accessibleName(widgetOf(back->customView())), QStringLiteral("Quay lại"));
        }
    }
    EXPECT_GT(checked, 40);
}

TEST_F(Accessibility, AHistoryRowIsNamedByWhatItShows) {
    auto history = std::dynamic_pointer_cast<HistoryViewController>(showPushed(std::make_shared<HistoryViewController>()));
    ASSERT_NE(history, nullptr);
    waitFor([&] { return !history->isCallInFlight(); });
    const nlohmann::json row = {{"transid", "7"}, {"desc", "Cuốc xe sân bay"}, {"statusname", "Thành công"},
                                {"status", "1"}, {"amount", "250000"}, {"transdate", "2016-03-05 10:15:00"}};
    history->showListResponse({{"ResponseCode", 1}, {"DataInfo", nlohmann::json::array({row}).dump()}});
    runFor(50ms);
    auto cell = history->tbHistory->cellForRow({0, 0});
    ASSERT_NE(cell, nullptr);
    const QString name = accessibleName(widgetOf(cell));
    for (const char* shown : {"Cuốc xe sân bay", "Thành công", "2016-03-05 10:15:00", "250.000 VNĐ"})
        EXPECT_TRUE(name.contains(QString::fromUtf8(shown))) << name.toStdString();

    // The next answer reuses the row for another transaction: its name follows.
    nlohmann::json other = row;
    other["desc"] = "Cuốc xe nội thành";
    other["amount"] = "42000";
    history->showListResponse({{"ResponseCode", 1}, {"DataInfo", nlohmann::json::array({other}).dump()}});
    runFor(50ms);
    auto again = history->tbHistory->cellForRow({0, 0});
    ASSERT_NE(again, nullptr);
    const QString renamed = accessibleName(widgetOf(again));
    EXPECT_TRUE(renamed.contains(QStringLiteral("Cuốc xe nội thành"))) << renamed.toStdString();
    EXPECT_TRUE(renamed.contains(QStringLiteral("42.000 VNĐ"))) << renamed.toStdString();
    EXPECT_FALSE(renamed.contains(QStringLiteral("sân bay"))) << renamed.toStdString();
    // A text changed in place renames it too.
    auto row0 = std::dynamic_pointer_cast<HistoryViewCell>(again);
    ASSERT_NE(row0, nullptr);
    row0->lbTitle->setText("Cuốc xe đêm");
    EXPECT_TRUE(accessibleName(widgetOf(again)).contains(QStringLiteral("Cuốc xe đêm")));
}

TEST_F(Accessibility, EveryPageOfEveryLayoutNamesItsControls) {
    // Pages a walk does not reach (the registration's later steps): the same rule on the model.
    for (const auto& [name, makeScreen] : screens()) {
        auto layout = ui::LayoutLoader::load(name);
        ASSERT_TRUE(layout) << layout.error;
        for (const auto& [objectName, view] : layout.layout->views) {
            if (!desktop::isActionable(*view)) continue;
            EXPECT_FALSE(desktop::accessibleNameOf(*view).isEmpty()) << name << "." << objectName;
        }
    }
}

TEST_F(Accessibility, FieldsTellTheKeyboardWhatTheyTake) {
    constexpr auto digits = Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
    constexpr auto password = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    struct Case {
        std::string screen, field;
        Qt::InputMethodHints hints;
        QString name;
    };
    const std::vector<Case> cases = {
        {"LoginViewController", "txtPhoneNumber", digits, QStringLiteral("Số điện thoại")},
        {"LoginViewController", "txtPassword", password, QStringLiteral("Mật khẩu")},
        {"InputAmountViewController", "txtAmountValue", digits, QStringLiteral("Số tiền cước")},
        {"PaymentViewController", "txtPassword", digits | password, {}},
        {"RegisterViewController", "txtPhoneNumber", digits, {}},
        {"RegisterViewController", "txtODP", digits, {}},
        {"RegisterViewController", "txtPassword", password, {}},
        {"RegisterViewController", "txtEmail", Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText, {}},
        {"RegisterViewController", "txtFirstName", Qt::ImhNone, {}},
        {"ForgotPassViewController", "txtODPCode", digits, {}},
        {"ForgotPassViewController", "txtNewPass", password, {}},
        {"ChangePassViewController", "txtOTP", digits, {}},
        {"ChangePassViewController", "txtOldPass", password, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen + "." + c.field);
        std::shared_ptr<ui::ViewController> screen;
        for (const auto& [name, makeScreen] : screens())
            if (name == c.screen) screen = makeScreen();
        ASSERT_NE(screen, nullptr);
        screen->view();
        auto layout = ui::LayoutLoader::load(c.screen);
        ASSERT_TRUE(layout);
        auto model = std::dynamic_pointer_cast<ui::TextField>(layout.layout->views[c.field]);
        ASSERT_NE(model, nullptr);
        desktop::FieldWidget field;
        field.bindModel(model);
        field.refresh();
        EXPECT_EQ(field.inputMethodHints(), c.hints);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(desktop::accessibleNameOf(*model), c.name);
        }
    }
}

TEST_F(Accessibility, TabFollowsTheLayoutAndEnterSignsIn) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    // From the window itself, Tab goes through the controls as they are laid out, then around.
    app->window().setFocus();
    QStringList order;
    for (int n = 0; n < 10; ++n) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &app->window(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        order << accessibleName(QApplication::focusWidget());
    }
    // "Không phải tôi?" is there only for a known account.
    QStringList cycle = {"Số điện thoại", "Chọn từ danh bạ", "Mật khẩu", "Hiện mật khẩu", "Ghi nhớ đăng nhập",
                         "Quên mật khẩu?", "Đăng nhập", "Đăng ký"};
    if (login->btnNotMe && !login->btnNotMe->isHidden()) cycle.prepend("Không phải tôi?");
    QStringList expected;
    for (qsizetype i = 0; i < order.size(); ++i) expected << cycle[i % cycle.size()];
    EXPECT_EQ(order.join(" | ").toStdString(), expected.join(" | ").toStdString());

    // Enter in the first field goes on to the next; in the last one it presses "Đăng nhập".
    QWidget* phone = widgetOf(login->txtPhoneNumber);
    typeInto(phone, QString::fromLatin1(sandbox::demo::DriverPhone));
    QTest::keyClick(phone, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(login->txtPassword));
    EXPECT_TRUE(login->txtPassword->isFirstResponder());
    typeText(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    QTest::keyClick(widgetOf(login->txtPassword), Qt::Key_Return);
    EXPECT_NE(waitForTop<InputAmountViewController>(), nullptr) << login->lbErrorMessager->text();
}

TEST_F(Accessibility, NoTapTargetIsSmallerThan44AndItsEdgeStillTaps) {
    // "Quên mật khẩu?" is drawn 30 high; a tap 5 px above its drawing still opens the recovery.
    auto login = std::make_shared<LoginViewController>();
    showPushed(login);
    QWidget* forgot = controlFor(*login, "btnForgotPasswordClicked:");
    ASSERT_NE(forgot, nullptr);
    auto* binding = desktop::bindingOf(forgot);
    ASSERT_GT(binding->touchMargins().top(), 5);
    const QPoint edge(forgot->width() / 2, binding->touchMargins().top() - 5);
    QTest::mouseClick(app->window().windowHandle(), Qt::LeftButton, {}, forgot->mapTo(&app->window(), edge));
    EXPECT_NE(waitForTop<ForgotPassViewController>(), nullptr);

    for (const auto& [name, makeScreen] : screens()) {
        SCOPED_TRACE(name);
        showPushed(makeScreen());
        for (QWidget* w : app->window().findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&app->window())) continue;
            if (!dynamic_cast<desktop::ButtonWidget*>(w) && !dynamic_cast<desktop::FieldWidget*>(w)) continue;
            EXPECT_GE(w->height(), desktop::kMinTapTarget) << w->objectName().toStdString();
            EXPECT_GE(w->width(), desktop::kMinTapTarget) << w->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace desktoptest
