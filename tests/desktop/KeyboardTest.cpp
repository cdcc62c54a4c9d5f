// The keyboard as a driver uses it, through the real widgets: keys go where the focus is, Tab
// goes from field to field (a field's own button has a key of its own instead), every screen
// arrives with its first field's keyboard, the back arrow is the last stop, with a ring; and a
// field's context menu is the application's own.

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QLineEdit>


#include "app/MainViewController.h"
#include "desktop/Accessibility.h"
#include "desktop/ModelWidgets.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "tests/desktop/AppFixture.h"
#include "toolkit/TabBar.h"

namespace desktoptest {
namespace {

class Keyboard : public AppTest {
protected:
    QString focusedName() const {
        QWidget* w = QApplication::focusWidget();
        QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return a ? a->text(QAccessible::Name) : QStringLiteral("(nothing)");
    }
    bool focusOn(const std::shared_ptr<ui::View>& view) {
        return waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() == widgetOf(view); });
    }
    std::shared_ptr<MainViewController> main() const {
        return std::dynamic_pointer_cast<MainViewController>(app->delegate()->window()->rootViewController());
    }
    void clickTab(std::size_t index) { click(widgetOf(main()->tabBarController->tabBar()->buttons().at(index))); }
    std::shared_ptr<ChangePassViewController> openPasswordChange() {
        clickTab(2);
        auto account = waitForTop<AccountViewController>();
        EXPECT_NE(account, nullptr);
        if (!account) return nullptr;
        EXPECT_TRUE(waitForCalls());
        click(controlFor(*account, "btnChangePassClicked:"));
        return waitForTop<ChangePassViewController>();
    }
};

TEST_F(Keyboard, TabGoesToTheNextFieldAndTypingLandsOnlyInTheFocusedOne) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    click(widgetOf(login->txtPhoneNumber));
    keyboardType(QString::fromLatin1(sandbox::demo::DriverPhone));
    keyboardPress(Qt::Key_Tab);
    keyboardType(QString::fromLatin1(sandbox::demo::DriverPassword));
    EXPECT_EQ(login->txtPhoneNumber->text(), sandbox::demo::DriverPhone);
    EXPECT_EQ(login->txtPassword->text(), sandbox::demo::DriverPassword);
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(login->txtPassword)) << focusedName().toStdString();
    EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(login->txtPassword))->echoMode(), QLineEdit::Password);
    keyboardPress(Qt::Key_Return);
    ASSERT_NE(waitForTop<InputAmountViewController>(), nullptr) << login->lbErrorMessager->text();

    // The password change: four fields, three of them with an eye.
    auto change = openPasswordChange();
    ASSERT_NE(change, nullptr);
    click(widgetOf(change->txtOldPass));
    const std::vector<std::pair<std::shared_ptr<ui::TextField>, QString>> typed = {
        {change->txtOldPass, "Cu2024ab"}, {change->txtNewPass, "Moi2024ab"},
        {change->txtNewRetypePass, "Moi2024ab"}, {change->txtOTP, "123456"}};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (i > 0) keyboardPress(Qt::Key_Tab);
        keyboardType(typed[i].second);
    }
    for (const auto& [field, text] : typed) {
        SCOPED_TRACE(field->objectName());
        EXPECT_EQ(QString::fromStdString(field->text()), text);
        EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(field))->text(), text);
    }
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(change->txtOTP)) << focusedName().toStdString();
}

TEST_F(Keyboard, AFieldsOwnButtonIsPressedWithF4AndNeverTakesTheFocus) {
    giveOneContact();
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    QWidget* phone = widgetOf(login->txtPhoneNumber);
    QWidget* contacts = widgetOf(login->txtPhoneNumber->rightView());
    QWidget* eye = widgetOf(login->txtPassword->rightView());
    ASSERT_TRUE(phone && contacts && eye);
    // Round the whole Tab order: neither button is ever a stop.
    click(phone);
    for (int n = 0; n < 12; ++n) {
        keyboardPress(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), contacts);
        EXPECT_NE(QApplication::focusWidget(), eye);
    }
    // The field says which key presses its button.
    EXPECT_EQ(phone->accessibleDescription(), QStringLiteral("F4: Chọn từ danh bạ"));
    EXPECT_EQ(eye->toolTip(), QStringLiteral("F4: Hiện mật khẩu"));

    // F4 in the password field shows the password and hides it again; the typing stays.
    auto* password = qobject_cast<QLineEdit*>(widgetOf(login->txtPassword));
    click(password);
    keyboardType(QStringLiteral("Taxi"));
    keyboardPress(Qt::Key_F4);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(QApplication::focusWidget(), password);
    keyboardType(QStringLiteral("2024"));
    keyboardPress(Qt::Key_F4);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->txtPassword->text(), "Taxi2024");

    // F4 in the phone field opens the contacts.
    click(phone);
    keyboardPress(Qt::Key_F4);
    EXPECT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) != nullptr; }));
}

TEST_F(Keyboard, EveryScreenArrivesWithItsFirstFieldsKeyboard) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(focusOn(login->txtPhoneNumber)) << focusedName().toStdString();
    signIn();

    // The amount after the sign-in, and after another tab and back: typing goes straight in.
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    EXPECT_TRUE(focusOn(amount->txtAmountValue)) << focusedName().toStdString();
    clickTab(0);
    ASSERT_NE(waitForTop<HistoryViewController>(), nullptr);
    // A screen without a field: the first Tab goes to its first control, not on from a tab.
    ASSERT_TRUE(waitForCalls());
    keyboardPress(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("Từ ngày"));
    clickTab(1);
    ASSERT_EQ(waitForTop<InputAmountViewController>(), amount);
    EXPECT_TRUE(focusOn(amount->txtAmountValue)) << focusedName().toStdString();
    keyboardType(QStringLiteral("150000"));
    EXPECT_EQ(amount->txtAmountValue->text(), "150.000");
    keyboardPress(Qt::Key_Return);

    // The card payment: its amount page once the card is looked up, then its password page.
    ASSERT_NE(waitForTop<ZolentViewController>(), nullptr);
    const auto& holder = sandbox::demo::CardHolders[0];
    auto card = scanUntil<PaymentViewController>(
        frameOf((data.path() / "sandbox" / "qr" / (std::string("card-") + holder.serial + ".png")).string()));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return !card->phoneNumber.empty(); }));
    ASSERT_TRUE(waitForCalls());
    // Its amount is the fare's, shown only: the focus is on the button that goes on.
    EXPECT_EQ(card->txtAmountValue->text(), "150.000");
    EXPECT_TRUE(waitFor([&] { return focusedName() == QStringLiteral("Tiếp tục"); })) << focusedName().toStdString();
    keyboardPress(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return card->view() == card->passView; }));
    EXPECT_TRUE(focusOn(card->txtPassword)) << focusedName().toStdString();
}

TEST_F(Keyboard, TheBackArrowIsTheLastStopAndWearsAVisibleRing) {
    signIn();
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    click(controlFor(*amount, "btnNextClicked:"));
    auto scanner = waitForTop<ZolentViewController>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([&] { return frames->isStarted(); }));
    runFor(400ms);  // the push has slid in
    if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();

    // The first Tab goes to the screen's own control, the back arrow comes after it.
    const QList<QWidget*> chain = desktop::keyboardChain(&app->window());
    ASSERT_GE(chain.size(), 2);
    keyboardPress(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("Chọn ảnh mã QR"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chain.back())->text(QAccessible::Name), QStringLiteral("Quay lại"));

    // On the back arrow, a ring a person can see on the bar.
    auto* back = chain.back();
    const QRect area(back->mapTo(&app->window(), QPoint(0, 0)), back->size());
    const QImage without = shot().copy(area);
    back->setFocus(Qt::TabFocusReason);
    const QImage with = shot().copy(area);
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) > 60) ++changed;
    EXPECT_GT(changed, 40) << "the ring does not show against the bar";
    // Enter on it goes back.
    keyboardPress(Qt::Key_Return);
    EXPECT_EQ(waitForTop<InputAmountViewController>(), amount);
}

TEST_F(Keyboard, AHistoryRowIsReachedWithTabAndOpenedWithEnter) {
    signIn();
    clickTab(0);
    auto history = waitForTop<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([&] { return history->tbHistory->numberOfRowsInSection(0) > 0; }));
    ASSERT_TRUE(waitForCalls());
    QWidget* first = widgetOf(history->tbHistory->cellForRow({0, 0}));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(desktop::keyboardChain(&app->window()).contains(first));
    first->setFocus(Qt::TabFocusReason);
    // A ring a person can see on the row.
    const QImage with = first->grab().toImage();
    first->clearFocus();
    EXPECT_NE(first->grab().toImage(), with);
    first->setFocus(Qt::TabFocusReason);
    keyboardPress(Qt::Key_Return);
    EXPECT_NE(waitForTop<HistoryDetailView>(), nullptr);
}

// A text field's context menu speaks Vietnamese, edits through the model and keeps a hidden
// password from the clipboard.
TEST_F(Keyboard, AFieldsContextMenuIsVietnameseAndEditsThroughTheModel) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    auto menuOf = [&](QWidget* field) -> QMenu* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, field->rect().center(), field->mapToGlobal(field->rect().center()));
        QApplication::sendEvent(field, &event);
        QMenu* menu = nullptr;
        waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3s);
        return menu;
    };
    auto entries = [](QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? "" : " (tắt)");
        return texts.join(" | ").toStdString();
    };
    QGuiApplication::clipboard()->setText(QString::fromLatin1(sandbox::demo::DriverPhone));
    QWidget* phone = widgetOf(login->txtPhoneNumber);
    click(phone);
    QMenu* menu = menuOf(phone);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu),
              "Hoàn tác (tắt) | Làm lại (tắt) | Cắt (tắt) | Sao chép (tắt) | Dán | Xóa (tắt) | Chọn tất cả (tắt)");
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Dán")) a->trigger();
    menu->close();
    EXPECT_EQ(login->txtPhoneNumber->text(), sandbox::demo::DriverPhone);

    // A hidden password, all selected: neither cut nor copied.
    QWidget* password = widgetOf(login->txtPassword);
    typeInto(password, QStringLiteral("Taxi2024"));
    qobject_cast<QLineEdit*>(password)->selectAll();
    menu = menuOf(password);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu), "Hoàn tác | Làm lại (tắt) | Cắt (tắt) | Sao chép (tắt) | Dán | Xóa | Chọn tất cả");
    menu->close();
}

}  // namespace
}  // namespace desktoptest
