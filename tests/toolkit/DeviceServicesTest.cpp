// The in-memory device services and the image view that uses the loader.
#include <gtest/gtest.h>

#include <thread>

#include "ToolkitFixture.h"
#include "platform/AddressBook.h"
#include "platform/ImageLoader.h"
#include "platform/UrlOpener.h"
#include "toolkit/ImageView.h"

using namespace toolkit_test;

TEST_F(ToolkitTest, TheAddressBookAnswersFromAnotherThreadAndRemembersTheAnswer) {
    platform::MemoryAddressBook book;
    platform::Person lan;
    lan.firstName = "Lan";
    lan.phones = {{7, "mobile", "+84 91 234 5678"}};
    lan.emails = {{8, "home", "lan@example.com"}};
    book.add(lan);
    // Sets the reply to a later request. Until someone asks, the status stays NotDetermined and
    // people() is empty, although a person has been added.
    book.setAnswer(false);
    EXPECT_EQ(book.authorizationStatus(), platform::AuthorizationStatus::NotDetermined);
    EXPECT_TRUE(book.people().empty());

    std::thread::id answeredOn;
    bool granted = true;
    // The callback writes to these locals from another thread, so waitIdle() has to return before
    // they are read or go out of scope.
    book.requestAccess([&](bool g) {
        answeredOn = std::this_thread::get_id();
        granted = g;
    });
    book.waitIdle();
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_FALSE(granted);
    EXPECT_EQ(static_cast<int>(book.authorizationStatus()), 2);  // denied

    // Sets the status directly, without a new request. The person added earlier then becomes
    // visible, so being denied access hid the entries without dropping them.
    book.setStatus(platform::AuthorizationStatus::Authorized);
    ASSERT_EQ(book.people().size(), 1u);
    auto person = book.people()[0];
    EXPECT_EQ(person.value(platform::PersonProperty::Phone, 7), std::optional<std::string>("+84 91 234 5678"));
    EXPECT_EQ(person.value(platform::PersonProperty::Phone, 8), std::nullopt);  // that entry is an e-mail
    EXPECT_EQ(person.value(platform::PersonProperty::Email, 8), std::optional<std::string>("lan@example.com"));
    EXPECT_FALSE(person.middleName.has_value());
}

TEST_F(ToolkitTest, TheUrlOpenerRecordsWhatItOpens) {
    platform::MemoryUrlOpener opener;
    EXPECT_TRUE(opener.openURL("https://apps.example.invalid/farepay"));
    // Neither an empty address nor one turned down by setRefuseAll is recorded; opened() lists
    // just the accepted one.
    EXPECT_FALSE(opener.openURL(""));
    opener.setRefuseAll(true);
    EXPECT_FALSE(opener.openURL("https://x.invalid"));
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://apps.example.invalid/farepay"}));
}

TEST(ImageViewLoading, APictureArrivesOnTheMainQueueAndAFailureKeepsTheOldOne) {
    auto loop = std::make_shared<platform::RunLoop>();
    auto log = std::make_shared<platform::MemoryLogSink>();
    auto env = headlessEnvironment(loop, log);
    auto loader = std::make_shared<platform::MemoryImageLoader>();
    env.imageLoader = loader;
    // The image view is handed no loader of its own; it finds this one through the environment, so
    // the scope must be in place before loadImage() is called.
    platform::ScopedEnvironment scope(env);
    loader->add("http://127.0.0.1/avatar.png", {0x89, 'P', 'N', 'G'});

    auto avatar = std::make_shared<ui::ImageView>();
    avatar->setImageName("avatar_placeholder");
    // True means that loading has started, not that the picture exists: the missing address below
    // returns true as well.
    EXPECT_TRUE(avatar->loadImage("http://127.0.0.1/avatar.png"));
    // Waits for the loader's own work. The result is then queued for the main loop, which runs
    // only when the test drives it.
    loader->waitIdle();
    EXPECT_EQ(avatar->imageName(), "avatar_placeholder");  // not before the main queue runs
    EXPECT_TRUE(loop->runUntil([&] { return !avatar->imageData().empty(); }));
    EXPECT_EQ(avatar->imageData(), (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
    // Arriving data replaces the named placeholder, so a view shows either a name or loaded bytes
    // here.
    EXPECT_EQ(avatar->imageName(), "");

    EXPECT_TRUE(avatar->loadImage("http://127.0.0.1/missing.png"));
    loader->waitIdle();
    // A failure changes nothing in the view that could be waited for, so the queue is simply
    // drained once.
    loop->runPending();
    // Still the four bytes of the first picture.
    EXPECT_EQ(avatar->imageData().size(), 4u);
    EXPECT_TRUE(log->contains("missing.png not loaded: not found"));
}
