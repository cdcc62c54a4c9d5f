/*
 * Serves contacts from a vCard file once the user has agreed. requestAccess gets an answer, from
 * the alert or from the automatic one, and stores it in the settings; authorizationStatus reads it
 * from there, and people checks that status before it opens the file. Nothing is cached, so each
 * call of people reads the file again.
 */
#include "desktop/VCardAddressBook.h"

#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/BlockAlertWrapper.h"
#include "platform/Environment.h"
#include "platform/VCard.h"
#include "platform/Log.h"
#include "service/SettingsStore.h"

namespace desktop {

VCardAddressBook::VCardAddressBook(std::shared_ptr<SettingsStore> settings, std::filesystem::path file)
    : settings_(std::move(settings)), file_(std::move(file)) {}

std::filesystem::path VCardAddressBook::file() const {
    if (!file_.empty()) return file_;
    if (settings_) {
        if (auto p = settings_->stringForKey(kPathKey); p && !p->empty()) return *p;
    }
    return platform::environment().dataDirectory / "contacts.vcf";
}

// The presence of the key tells "not asked yet" from "refused": no key is NotDetermined, a stored
// false is Denied.
platform::AuthorizationStatus VCardAddressBook::authorizationStatus() {
    if (!settings_ || !settings_->objectForKey(kAccessKey)) return platform::AuthorizationStatus::NotDetermined;
    return settings_->boolForKey(kAccessKey) ? platform::AuthorizationStatus::Authorized
                                             : platform::AuthorizationStatus::Denied;
}

void VCardAddressBook::requestAccess(AccessCallback answer) {
    auto remember = [this, answer](bool granted) {
        // Stored before the callback runs, so a callback that calls people at once already finds
        // the new status.
        if (settings_) settings_->setBool(granted, kAccessKey);
        answer(granted);
    };
    if (automatic_) {
        const bool granted = *automatic_;
        // Queued like the alert below, so the callback never runs inside requestAccess itself.
        QMetaObject::invokeMethod(this, [remember, granted] { remember(granted); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, [remember] {
        // The application's own alert, as the phone asks: "Không cho phép" is its cancel button.
        auto alert = std::make_shared<ui::AlertView>("Danh bạ", "“farepay” muốn truy cập danh bạ của bạn.",
                                                     std::weak_ptr<ui::AlertViewDelegate>(), "Không cho phép",
                                                     std::vector<std::string>{"OK"});
        alert->setObjectName(kQuestionName);
        showWithCompletion(alert, [remember](ui::AlertView& answered, long index) {
            // A negative index counts as a refusal, just as the cancel button does.
            remember(index >= 0 && index != answered.cancelButtonIndex());
        });
    }, Qt::QueuedConnection);
}

std::vector<platform::Person> VCardAddressBook::people() {
    if (authorizationStatus() != platform::AuthorizationStatus::Authorized) return {};
    const auto path = file();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        platform::log("no contacts file at %@", {path.string()});
        return {};
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return platform::parseVCards(ss.str());
}

}  // namespace desktop
