// What the front end tells assistive technology and the on-screen keyboard, from the model: a
// name for every control a person can act on, on every screen and page; the keyboard's hints
// per field; the Tab order of the layout, kept inside an open alert; Enter on a form and the
// ring on the button it presses; no tap target under 44 logical pixels.

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "app/MainViewController.h"
#include "app/StartViewController.h"
#include "desktop/Accessibility.h"
#include "desktop/AlertBox.h"
#include "desktop/VCardAddressBook.h"
#include "desktop/ModelWidgets.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/DatePickerViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewCell.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"
#include "server/Seed.h"
#include "service/BackendManager.h"
#include "service/Session.h"
#include "service/SettingsStore.h"
#include "tests/desktop/AppFixture.h"
#include "tests/desktop/ScreenOwners.h"
#include "tests/support/AccountSteps.h"
#include "tests/support/QrFrames.h"
#include "toolkit/AlertView.h"
#include "toolkit/LayoutLoader.h"

namespace desktoptest {
namespace {

// Every screen a person reaches, each pushed as its own navigation stack's second screen (with a
// back arrow), for the checks that need no walk to them.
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
    // `screen` pushed over a plain root in a stack of its own, as the window's root.
    std::shared_ptr<ui::ViewController> showPushed(const std::shared_ptr<ui::ViewController>& screen) {
        auto stack = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        stack->pushViewController(screen, false);
        app->delegate()->window()->setRootViewController(stack);
        waitFor([&] { return screen->appearance() == ui::ViewController::Appearance::Appeared; });
        runFor(50ms);
        return screen;
    }
};

// A first launch walked through by a person, by clicks and typing only: the welcome screen, every
// page of the registration, the contacts question and picker, the known-account login, the
// password recovery, the sign-in, the amount, the scanner, a card payment (a card the server
// does not know, then a known one and its password), the result, the history, the date picker,
// a transaction's detail, the account and the password change, with alerts on the way. At each
// stop every widget a person can act on, in every window on screen, is asked for its name
// through QAccessible and measured; all of them go into one table, and every text field's
// input-method hints into a second one.
class AccessibleNamesTour : public Accessibility {
  protected:
    struct Row {
        std::string stop, widget;
        QString name;
        QSize size;  // what a finger finds
    };

    void beforeLaunch() override {
        SettingsStore::standardUserDefaults()->setBool(true, session::key::FirstRun);
        std::ofstream vcf(platform::environment().dataDirectory / "contacts.vcf");
        vcf << "BEGIN:VCARD\nVERSION:3.0\nN:Trần;Bình;;;\nTEL;TYPE=CELL:+84 91 234 5678\nEND:VCARD\n";
    }

    // The screen and page on top, as "Layout" or "Layout/page" for a screen in pages.
    static std::string placeOf(ui::ViewController& screen) {
        std::string place = screen.layoutName();
        auto layout = ui::LayoutLoader::load(place);
        if (layout && !layout.layout->pages.empty() && screen.isViewLoaded())
            place += "/" + screen.view()->objectName();
        return place;
    }

    // Every page of every screen, as placeOf names them.
    static std::set<std::string> everyPlace() {
        std::set<std::string> all;
        for (const auto& [name, make] : layoutOwners()) {
            auto layout = ui::LayoutLoader::load(name);
            EXPECT_TRUE(layout) << layout.error;
            if (!layout) continue;
            if (layout.layout->pages.empty()) all.insert(name);
            for (const auto& page : layout.layout->pages) all.insert(name + "/" + page);
        }
        return all;
    }

    // Writes down what is on screen now under `stop`.
    void look(const std::string& stop) {
        QCoreApplication::processEvents();
        const auto top = topScreen();
        const std::string place = top ? placeOf(*top) : std::string();
        if (!place.empty()) visited.insert(place);
        int found = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(window) || !actionable(w)) continue;
                std::string what = w->metaObject()->className();
                if (!w->objectName().isEmpty()) what.append(" ").append(w->objectName().toStdString());
                table.push_back({stop, what, accessibleName(w), w->size()});
                // Fields under the contact picker are the screen's below it, seen at its own stop.
                if (auto* field = qobject_cast<QLineEdit*>(w); field && !place.empty())
                    fields[place + " " + w->objectName().toStdString()] = {field->inputMethodHints(),
                                                                           accessibleName(w)};
                ++found;
            }
        }
        EXPECT_GT(found, 0) << stop;
    }

    // Back (as Escape) until a screen of type T is on top and settled, each step waited for: the
    // alert closed, or another screen or page on top and appeared.
    template <class T>
    std::shared_ptr<T> backTo() {
        auto window = app->delegate()->window();
        auto settled = [&] {
            auto t = top<T>();
            return t && !window->visibleAlert() && t->appearance() == ui::ViewController::Appearance::Appeared;
        };
        for (int n = 0; n < 4 && !settled(); ++n) {
            const auto before = topScreen();
            const auto beforeView = before ? before->view() : nullptr;
            const bool alert = window->visibleAlert() != nullptr;
            app->window().goBack();
            EXPECT_TRUE(waitFor([&] {
                auto now = topScreen();
                if (alert) return !window->visibleAlert();
                return now && now->appearance() == ui::ViewController::Appearance::Appeared &&
                       (now != before || now->view() != beforeView);
            }));
        }
        return settled() ? top<T>() : nullptr;
    }

    bool alertUp() {
        return waitFor([&] { return app->delegate()->window()->visibleAlert() != nullptr; });
    }
    std::string alertStop() {
        auto alert = app->delegate()->window()->visibleAlert();
        return alert ? "alert \"" + alert->message() + "\"" : std::string("no alert");
    }

    // Replaces a field's text by typing, as a person selecting all and typing over it.
    void retype(QWidget* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        typeText(field, text);
    }

    std::vector<Row> table;
    std::set<std::string> visited;
    // Every text field seen, by "Layout[/page] objectName": what it tells the keyboard and its name.
    std::map<std::string, std::pair<Qt::InputMethodHints, QString>> fields;
};

TEST_F(AccessibleNamesTour, EveryControlOfEveryScreenAndPageIsNamedFingerSizedAndTellsTheKeyboard) {
    auto welcome = waitForTop<StartViewController>();
    ASSERT_NE(welcome, nullptr);
    look("welcome");
    click(controlFor(*welcome, "btnRegisterClicked:"));

    // The registration, page by page.
    auto wizard = waitForTop<RegisterViewController>();
    ASSERT_NE(wizard, nullptr);
    look("registration: phone");
    click(controlFor(*wizard, "btnNextViewStartClicked:"));
    ASSERT_TRUE(alertUp());
    look(alertStop());
    app->window().goBack();

    // The contacts: the access question (the application's alert), then the picker.
    click(widgetOf(wizard->txtPhoneNumber->rightView()));
    ASSERT_TRUE(alertUp());
    EXPECT_EQ(app->delegate()->window()->visibleAlert()->title(), "Danh bạ");
    look("contacts: access question");
    QPushButton* allow = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (auto* box : app->window().findChildren<desktop::AlertBox*>())
            for (auto* b : box->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == QStringLiteral("OK")) allow = b;
        return allow != nullptr;
    }));
    ASSERT_NE(allow, nullptr);
    click(allow);

    ASSERT_TRUE(waitFor(
        [&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) != nullptr; }));
    look("contacts: picker");
    click(app->window().findChild<QWidget*>(QStringLiteral("contactCancel")));
    ASSERT_TRUE(waitFor(
        [&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) == nullptr; }));

    // A number the server knows leads to its login screen; back to the wizard.
    retype(widgetOf(wizard->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    click(controlFor(*wizard, "btnNextViewStartClicked:"));
    auto known = waitForTop<LoginViewController>();
    ASSERT_NE(known, nullptr) << alertStop();
    ASSERT_EQ(known->isAccountExit, 1);
    look("login: known account");
    ASSERT_EQ(backTo<RegisterViewController>(), wizard);

    const testsupport::NewRider rider;
    auto step = [&](const std::shared_ptr<ui::TextField>& field, const std::string& text, const char* action,
                    const std::shared_ptr<ui::View>& next, const char* stop) {
        retype(widgetOf(field), QString::fromStdString(text));
        click(controlFor(*wizard, action));
        EXPECT_TRUE(waitFor([&] { return wizard->view() == next; }) && waitForCalls())
            << alertStop();
        look(stop);
    };
    step(wizard->txtPhoneNumber, rider.phone, "btnNextViewStartClicked:", wizard->viewName,
         "registration: name");
    retype(widgetOf(wizard->txtFirstName), QString::fromStdString(rider.firstName));
    step(wizard->txtLastName, rider.lastName, "btnNextViewNameClicked:", wizard->viewPassword,
         "registration: password");
    step(wizard->txtPassword, rider.password, "btnNextViewPasswordClicked:", wizard->viewEmail,
         "registration: e-mail");
    step(wizard->txtEmail, rider.email, "btnNextViewEmailClicked:", wizard->viewPassport,
         "registration: identity card");
    step(wizard->txtPassport, rider.passport, "btnNextViewPassportClicked:", wizard->viewODPActive,
         "registration: activation");
    const auto messages = server->outbox().forPhone(rider.phone, 1);
    ASSERT_EQ(messages.size(), 1u);
    step(wizard->txtODP, messages[0].code, "btnActiveClicked:", wizard->viewEnd, "registration: done");
    click(controlFor(*wizard, "btnBackLoginClicked:"));

    // The login screen and the password recovery's two pages.
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    look("login");
    click(controlFor(*login, "btnForgotPasswordClicked:"));
    auto recovery = waitForTop<ForgotPassViewController>();
    ASSERT_NE(recovery, nullptr);
    look("recovery: phone");
    retype(widgetOf(recovery->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    click(controlFor(*recovery, "btnNextClicked:"));
    ASSERT_TRUE(waitFor([&] { return recovery->view() == recovery->viewODP; }) && waitForCalls())
        << alertStop();
    look("recovery: code and new password");
    ASSERT_EQ(backTo<LoginViewController>(), login);

    // Signed in: the tab bar and the amount.
    retype(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
    retype(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
    click(controlFor(*login, "btnLoginClicked:"));
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr) << login->lbErrorMessager->text();
    look("amount");
    click(controlFor(*amount, "btnNextClicked:"));
    ASSERT_TRUE(alertUp());
    look(alertStop());
    app->window().goBack();
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    click(controlFor(*amount, "btnNextClicked:"));
    auto scanner = waitForTop<ZolentViewController>();
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(waitFor([&] { return frames->isStarted(); }));
    look("scanner");
    // The preview's own button ("Chọn ảnh mã QR") is reached from the keyboard too.
    auto* pick = app->window().findChild<QWidget*>(QStringLiteral("pickImageButton"));
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(desktop::keyboardChain(&app->window()).contains(pick));

    // A card the server does not know: the lookup's alert, then the way to try again.
    auto unknown = scanUntil<PaymentViewController>(testsupport::qrFrame(640, 480, "970400009999").toFrame());
    ASSERT_NE(unknown, nullptr);
    ASSERT_TRUE(alertUp());
    look("card payment: " + alertStop());
    app->window().goBack();
    ASSERT_TRUE(waitFor([&] { return !unknown->btnRetryLookup->isHidden(); }));
    look("card payment: lookup failed");
    // The camera starts with the scanner: from the amount again (which starts empty again).
    ASSERT_EQ(backTo<InputAmountViewController>(), amount);
    typeInto(widgetOf(amount->txtAmountValue), QStringLiteral("150000"));
    click(controlFor(*amount, "btnNextClicked:"));
    ASSERT_NE(waitForTop<ZolentViewController>(), nullptr) << alertStop();
    ASSERT_TRUE(waitFor([&] { return frames->isStarted(); }));

    // A known card: the amount, then the holder's password, then the result.
    const auto& holder = sandbox::demo::CardHolders[0];
    auto card = scanUntil<PaymentViewController>(
        frameOf((data.path() / "sandbox" / "qr" / (std::string("card-") + holder.serial + ".png")).string()));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return !card->phoneNumber.empty(); }) && waitForCalls())
        << alertStop();
    look("card payment: amount");
    click(controlFor(*card, "btnNextClicked:"));
    ASSERT_TRUE(waitFor([&] { return card->view() == card->passView; })) << alertStop();
    look("card payment: password");
    typeInto(widgetOf(card->txtPassword), QString::fromLatin1(holder.password));
    click(controlFor(*card, "btnNextViewPassClicked:"));
    auto result = waitForTop<ResultPaymentViewController>();
    ASSERT_NE(result, nullptr) << alertStop();
    look("result");

    // The history, its date picker and a transaction's detail.
    click(controlFor(*result, "btnHistoryClicked:"));
    auto history = waitForTop<HistoryViewController>();
    ASSERT_NE(history, nullptr);
    // The list's calls done: the rows are their answer, and their overlay takes the taps till then.
    auto idle = [&] { return waitForCalls(); };
    ASSERT_TRUE(idle());
    ASSERT_GT(history->tbHistory->numberOfRowsInSection(0), 0);
    look("history");
    click(widgetOf(history->btnFromDate));
    ASSERT_NE(waitForTop<DatePickerViewController>(), nullptr);
    look("history: date picker");
    ASSERT_EQ(backTo<HistoryViewController>(), history);
    ASSERT_TRUE(idle());
    click(widgetOf(history->tbHistory->cellForRow({0, 0})));
    ASSERT_NE(waitForTop<HistoryDetailView>(), nullptr);
    look("detail");
    ASSERT_EQ(backTo<HistoryViewController>(), history);
    ASSERT_TRUE(idle());

    // The account and the password change.
    auto main =
        std::dynamic_pointer_cast<MainViewController>(app->delegate()->window()->rootViewController());
    ASSERT_NE(main, nullptr);
    click(widgetOf(main->tabBarController->tabBar()->buttons().at(2)));
    auto account = waitForTop<AccountViewController>();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(waitForCalls());  // its overlay takes the taps till then
    look("account");
    click(controlFor(*account, "btnChangePassClicked:"));
    ASSERT_NE(waitForTop<ChangePassViewController>(), nullptr);
    look("password change");

    // The table: every row named and at least a finger's size; every page of every screen among the stops.
    std::ostringstream shown;
    int unnamed = 0;
    std::vector<std::string> small;
    for (const auto& row : table) {
        shown << row.stop << " | " << row.widget << " | " << row.name.toStdString() << " | " << row.size.width()
              << "×" << row.size.height() << "\n";
        if (row.name.trimmed().isEmpty()) ++unnamed;
        if (std::min(row.size.width(), row.size.height()) < desktop::kMinTapTarget)
            small.push_back(row.stop + ": " + row.widget);
    }
    std::cout << shown.str();
    EXPECT_EQ(unnamed, 0) << shown.str();
    EXPECT_TRUE(small.empty()) << "under " << desktop::kMinTapTarget << " px: " << testing::PrintToString(small);
    std::vector<std::string> missing;
    for (const auto& place : everyPlace())
        if (!visited.count(place)) missing.push_back(place);
    EXPECT_TRUE(missing.empty()) << "never shown: " << testing::PrintToString(missing);
    // What every field tells the on-screen keyboard: digits for amounts, phone numbers, codes and
    // the card password; nothing predicted or learnt for a password; a few names as the caption says.
    constexpr auto digits = Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
    constexpr auto password = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    constexpr auto email = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    struct Field {
        Qt::InputMethodHints hints;
        QString name;
    };
    const std::map<std::string, Field> expected = {
        {"LoginViewController txtPhoneNumber", {digits, QStringLiteral("Số điện thoại")}},
        {"LoginViewController txtPassword", {password, QStringLiteral("Mật khẩu")}},
        {"RegisterViewController/viewStart txtPhoneNumber", {digits, {}}},
        {"RegisterViewController/viewName txtFirstName", {Qt::ImhNone, {}}},
        {"RegisterViewController/viewName txtLastName", {Qt::ImhNone, QStringLiteral("Tên")}},
        {"RegisterViewController/viewPassword txtPassword", {password, {}}},
        {"RegisterViewController/viewEmail txtEmail", {email, {}}},
        {"RegisterViewController/viewPassport txtPassport", {digits, {}}},
        {"RegisterViewController/viewODPActive txtODP", {digits, {}}},
        {"ForgotPassViewController/viewInputPhone txtPhoneNumber", {digits, {}}},
        {"ForgotPassViewController/viewODP txtODPCode", {digits, {}}},
        {"ForgotPassViewController/viewODP txtNewPass", {password, QStringLiteral("Mật khẩu mới")}},
        {"ForgotPassViewController/viewODP txtRetypeNewPass", {password, QStringLiteral("Nhập lại mật khẩu mới")}},
        {"InputAmountViewController txtAmountValue", {digits, QStringLiteral("Số tiền cước")}},
        {"PaymentViewController/baseView txtAmountValue", {digits, QStringLiteral("Số tiền thanh toán")}},
        {"PaymentViewController/passView txtPassword", {digits | password, {}}},
        {"ChangePassViewController txtOldPass", {password, QStringLiteral("Mật khẩu cũ")}},
        {"ChangePassViewController txtNewPass", {password, QStringLiteral("Mật khẩu mới")}},
        {"ChangePassViewController txtNewRetypePass", {password, QStringLiteral("Nhập lại mật khẩu mới")}},
        {"ChangePassViewController txtOTP", {digits, QStringLiteral("Mã OTP")}},
    };
    std::ostringstream hints;
    for (const auto& [field, seen] : fields)
        hints << field << " | 0x" << std::hex << seen.first.toInt() << std::dec << " | "
              << seen.second.toStdString() << "\n";
    std::cout << hints.str();
    for (const auto& [field, want] : expected) {
        SCOPED_TRACE(field);
        auto it = fields.find(field);
        ASSERT_NE(it, fields.end()) << "never shown";
        EXPECT_EQ(it->second.first, want.hints);
        if (!want.name.isEmpty()) {
            EXPECT_EQ(it->second.second, want.name);
        }
    }
    EXPECT_EQ(fields.size(), expected.size()) << hints.str();

    // A contact is said whole: the person and the number, not the first line of the button.
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [](const Row& r) {
        return r.name.contains(QStringLiteral("Bình")) && r.name.contains(QStringLiteral("+84 91 234 5678"));
    }));
    // Image buttons say what they do.
    for (const char* image : {"Quay lại", "Chọn từ danh bạ", "Hiện mật khẩu", "Chọn ảnh mã QR"})
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const Row& r) {
            return r.name == QString::fromUtf8(image);
        })) << image;
}

TEST_F(Accessibility, AHistoryRowIsNamedByWhatItShows) {
    auto history = std::dynamic_pointer_cast<HistoryViewController>(showPushed(std::make_shared<HistoryViewController>()));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitForCalls());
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

TEST_F(Accessibility, APasswordShownInTheClearIsStillNotLearned) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    auto* field = qobject_cast<QLineEdit*>(widgetOf(login->txtPassword));
    ASSERT_NE(field, nullptr);
    constexpr auto unlearned = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    EXPECT_EQ(field->inputMethodHints(), unlearned | Qt::ImhHiddenText);
    // The eye shows the password: the keyboard may show it too, but still neither guesses nor learns it.
    click(widgetOf(login->txtPassword->rightView()));
    ASSERT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->inputMethodHints(), unlearned);
    click(widgetOf(login->txtPassword->rightView()));
    ASSERT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->inputMethodHints(), unlearned | Qt::ImhHiddenText);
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
    // "Không phải tôi?" is there only for a known account. The fields' own buttons (contacts,
    // show the password) are pressed with their key from the field, never reached with Tab.
    QStringList cycle = {"Số điện thoại", "Mật khẩu", "Ghi nhớ đăng nhập", "Quên mật khẩu?", "Đăng nhập", "Đăng ký"};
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

TEST_F(Accessibility, AnOpenAlertKeepsTheKeyboardAndGivesItBack) {
    signIn();
    auto amount = waitForTop<InputAmountViewController>();
    ASSERT_NE(amount, nullptr);
    QWidget* field = widgetOf(amount->txtAmountValue);
    click(field);
    ASSERT_EQ(QApplication::focusWidget(), field);
    // Enter on the empty amount: the screen's alert, which takes the keyboard.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() != nullptr; }));
    auto* box = app->window().findChild<desktop::AlertBox*>();
    ASSERT_NE(box, nullptr);
    auto inAlert = [&] {
        return QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget());
    };
    EXPECT_TRUE(inAlert());
    EXPECT_TRUE(amount->txtAmountValue->isFirstResponder());  // the field keeps its keyboard for later
    // Tab and Shift+Tab stay on its one button; typing reaches nothing behind it.
    for (auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(inAlert()) << (QApplication::focusWidget()
                                       ? accessibleName(QApplication::focusWidget()).toStdString()
                                       : "none");
    }
    QTest::keyClicks(QApplication::focusWidget(), "12");
    EXPECT_EQ(amount->txtAmountValue->text(), "");
    // Enter answers it; the keyboard is the amount's again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
    typeText(field, QStringLiteral("42000"));
    EXPECT_EQ(amount->txtAmountValue->text(), "42.000");

    // Two buttons: Tab goes round them in the order they are laid out, Shift+Tab back.
    struct Heard : ui::AlertViewDelegate {
        long tapped = -1;
        void alertView(ui::AlertView&, long index) override { tapped = index; }
    };
    auto heard = std::make_shared<Heard>();
    auto alert = std::make_shared<ui::AlertView>("Thông báo", "Hai nút", heard, "Hủy",
                                                 std::vector<std::string>{"Đồng ý"});
    alert->show(*app->delegate()->window());
    ASSERT_TRUE(waitFor([&] {
        auto* two = app->window().findChild<desktop::AlertBox*>();
        return two && QApplication::focusWidget() && two->isAncestorOf(QApplication::focusWidget());
    }));
    QStringList order;
    for (auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        order << accessibleName(QApplication::focusWidget());
    }
    EXPECT_EQ(order.join(" | ").toStdString(), "Đồng ý | Hủy | Đồng ý | Hủy | Đồng ý");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(waitFor([&] { return heard->tapped == 1; }));
    EXPECT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
}

TEST_F(Accessibility, TheContactPickerKeepsTheKeyboardUntilANumberIsChosen) {
    giveOneContact();
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    QWidget* phone = widgetOf(login->txtPhoneNumber);
    click(phone);
    click(widgetOf(login->txtPhoneNumber->rightView()));
    QWidget* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = app->window().findChild<QWidget*>(QStringLiteral("contactPicker"))); }));
    auto inPicker = [&] { return QApplication::focusWidget() && picker->isAncestorOf(QApplication::focusWidget()); };
    EXPECT_TRUE(waitFor(inPicker));
    QStringList order;
    for (auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_TRUE(inPicker());
        order << accessibleName(QApplication::focusWidget());
    }
    const std::string number = "Trần Bình, di động +84 91 234 5678";
    EXPECT_EQ(order.join(" | ").toStdString(), number + " | Hủy | " + number);
    // Enter on the number chooses it; the keyboard is the phone field's again, with the number in it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return login->txtPhoneNumber->text() == "0912345678"; }));
    ASSERT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), phone);
}

TEST_F(Accessibility, TheButtonEnterPressesWearsARing) {
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    auto* signInButton = dynamic_cast<desktop::ButtonWidget*>(controlFor(*login, "btnLoginClicked:"));
    ASSERT_NE(signInButton, nullptr);
    auto marked = [&] {
        QStringList names;
        for (auto* b : app->window().findChildren<desktop::ButtonWidget*>())
            if (b->isDefaultMarked()) names << accessibleName(b);
        return names.join(" | ").toStdString();
    };
    // The phone field has the keyboard as the screen arrives; without it, nothing is marked.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == widgetOf(login->txtPhoneNumber); }));
    EXPECT_EQ(marked(), "Đăng nhập");
    QApplication::focusWidget()->clearFocus();
    EXPECT_EQ(marked(), "");
    const QImage plain = signInButton->grab().toImage();

    // Typing in either field of the form marks "Đăng nhập", and the ring shows.
    for (const auto& field : {login->txtPhoneNumber, login->txtPassword}) {
        click(widgetOf(field));
        EXPECT_EQ(marked(), "Đăng nhập");
        EXPECT_TRUE(signInButton->showsEnterRing());
        EXPECT_NE(signInButton->grab().toImage(), plain);
    }
    // Tab on to a button: that one is what Enter presses now, and it wears the ring instead.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* focused = dynamic_cast<desktop::ButtonWidget*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, signInButton);
    EXPECT_EQ(marked(), "");
    EXPECT_TRUE(focused->showsEnterRing());
    EXPECT_FALSE(signInButton->showsEnterRing());
    EXPECT_EQ(signInButton->grab().toImage(), plain);
    // Nothing focused, nothing marked.
    focused->clearFocus();
    EXPECT_FALSE(focused->showsEnterRing());
    EXPECT_EQ(marked(), "");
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
