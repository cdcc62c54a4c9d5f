#include "desktop/VCardAddressBook.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "desktop/Accessibility.h"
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

platform::AuthorizationStatus VCardAddressBook::authorizationStatus() {
    if (!settings_ || !settings_->objectForKey(kAccessKey)) return platform::AuthorizationStatus::NotDetermined;
    return settings_->boolForKey(kAccessKey) ? platform::AuthorizationStatus::Authorized
                                             : platform::AuthorizationStatus::Denied;
}

void VCardAddressBook::requestAccess(AccessCallback answer) {
    auto remember = [this, answer](bool granted) {
        if (settings_) settings_->setBool(granted, kAccessKey);
        answer(granted);
    };
    if (automatic_) {
        const bool granted = *automatic_;
        QMetaObject::invokeMethod(this, [remember, granted] { remember(granted); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, [remember] {
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Danh bạ"),
                                    QStringLiteral("“farepay” muốn truy cập danh bạ của bạn."),
                                    QMessageBox::NoButton, QApplication::activeWindow());
        box->setObjectName(QStringLiteral("contactsAccessQuestion"));
        auto* refuse = box->addButton(QStringLiteral("Không cho phép"), QMessageBox::RejectRole);
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        fitButtonsForFingers(*box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, refuse, remember](int) {
            remember(box->clickedButton() && box->clickedButton() != static_cast<QAbstractButton*>(refuse));
        });
        box->open();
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
