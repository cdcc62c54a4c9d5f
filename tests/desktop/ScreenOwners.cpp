/*
 * Pairs each layout name with a function that builds the controller or view owning that layout, so
 * a caller can create a screen knowing only its name. layoutOwners() hands out one shared table,
 * filled through the make template, and no screen is built until an entry is called.
 */
#include "tests/desktop/ScreenOwners.h"

#include "app/StartViewController.h"
#include "screens/account/AccountViewController.h"
#include "screens/account/ChangePassViewController.h"
#include "screens/account/ForgotPassViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegisterViewController.h"
#include "screens/history/DatePickerViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/history/HistoryViewController.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/PaymentViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "screens/payment/ZolentViewController.h"

namespace desktoptest {

namespace {

// Returns a factory, not an object: each call of it makes a new T, so callers share no screen. T
// must be constructible without arguments.
template <class T>
MakeScreen make() {
    return [] { return std::make_shared<T>(); };
}

}  // namespace

const std::map<std::string, MakeScreen>& layoutOwners() {
    // Built on the first call and constant afterwards, so the returned reference stays valid for
    // later callers.
    static const std::map<std::string, MakeScreen> m = {
        {"AccountViewController", make<AccountViewController>()},
        {"ChangePassViewController", make<ChangePassViewController>()},
        {"DatePickerViewController", make<DatePickerViewController>()},
        {"ForgotPassViewController", make<ForgotPassViewController>()},
        {"HistoryDetailView", make<HistoryDetailView>()},
        {"HistoryViewController", make<HistoryViewController>()},
        {"InputAmountViewController", make<InputAmountViewController>()},
        {"LoginViewController", make<LoginViewController>()},
        {"PaymentViewController", make<PaymentViewController>()},
        {"RegisterViewController", make<RegisterViewController>()},
        {"ResultPaymentViewController", make<ResultPaymentViewController>()},
        {"StartViewController", make<StartViewController>()},
        {"ZolentViewController", make<ZolentViewController>()},
    };
    return m;
}

}  // namespace desktoptest
