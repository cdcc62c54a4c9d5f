#pragma once
// The user's contacts from a vCard file (platform/VCard.h reads it), behind the device's
// address book. Access is asked once, in the application's alert; the answer is kept in the
// settings store.

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AddressBook.h"

class SettingsStore;

namespace desktop {

class VCardAddressBook : public QObject, public platform::AddressBook {
    Q_OBJECT

public:
    // The settings key under which the user's answer is kept.
    static constexpr const char* kAccessKey = "desktop.contactsAccessGranted";
    // The settings key that may name another vCard file.
    static constexpr const char* kPathKey = "desktop.contactsFile";

    // `file` empty: the settings' path, else contacts.vcf in the data directory.
    VCardAddressBook(std::shared_ptr<SettingsStore> settings, std::filesystem::path file = {});

    platform::AuthorizationStatus authorizationStatus() override;
    // The alert that asks (its objectName).
    static constexpr const char* kQuestionName = "contactsAccessQuestion";

    // Asks in an alert on the key window; the answer is remembered.
    void requestAccess(AccessCallback answer) override;
    std::vector<platform::Person> people() override;

    std::filesystem::path file() const;
    // Answers the next question without asking (tests, screenshots).
    void setAutomaticAnswer(std::optional<bool> answer) { automatic_ = answer; }

private:
    std::shared_ptr<SettingsStore> settings_;
    std::filesystem::path file_;
    std::optional<bool> automatic_;
};

}  // namespace desktop
