// The desktop's devices: contacts from a vCard file behind a remembered access question, the
// contact picker on screen, a QR picture picked from a file scanned by the capture session, and
// the synthesised confirmation sound.

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "desktop/AlertBox.h"
#include "toolkit/AlertView.h"
#include "desktop/QtCamera.h"
#include "desktop/QtSoundPlayer.h"
#include "desktop/VCardAddressBook.h"
#include "platform/SerialQueue.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/CodeOutput.h"
#include "screens/account/LoginViewController.h"
#include "service/SettingsStore.h"
#include "tests/desktop/AppFixture.h"
#include "tests/support/QrFrames.h"

namespace desktoptest {
namespace {

// Exercises the desktop devices with prepared bytes and files in place of hardware. The sound is
// checked by reading its WAV header; the other tests stand on the application fixture. Two of them
// build a capture session by hand, with the input and output added before startRunning(), because
// a picture is taken only while the session runs. The contacts test goes through the login screen
// with clicks. Alerts and the picker appear some time after their cause, so the tests wait for a
// condition before they look at them.
TEST(Chime, IsAShortValidWav) {
    const QByteArray wav = desktop::synthesiseChime();
    // A plain PCM file has 44 bytes of headers before its samples, so a larger size means that
    // there is sound in it.
    ASSERT_GT(wav.size(), 44);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // WAV numbers are little-endian. Each byte goes through unsigned char first, since a negative
    // char would spread its sign over the higher bits. The bytes 44 AC 00 00 give 0x0000AC44,
    // which is 44100.
    const auto le32 = [&](int at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(wav[at + 3])) << 24;
    };
    // The RIFF size leaves out the eight bytes of its own tag and size field.
    EXPECT_EQ(le32(4), static_cast<std::uint32_t>(wav.size() - 8));
    EXPECT_EQ(le32(24), 44100u);
    // Offset 40 holds the number of sample bytes. At two bytes a sample and one channel, 88200
    // bytes last a second, so the bounds below stand for 8820 and 52920 bytes.
    const double seconds = static_cast<double>(le32(40)) / (44100 * 2);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.6);
}

class Devices : public AppTest {};

TEST_F(Devices, APictureFileIsScannedThroughTheCaptureSession) {
    desktop::QtCameraSource source;
    // The deleter does nothing because source lives on the stack and is only lent. Declared first,
    // it is destroyed after the local pointers to the device, input and session.
    auto device = platform::capture::VideoDevice::over("Camera", std::shared_ptr<platform::capture::FrameSource>(
                                                                     &source, [](platform::capture::FrameSource*) {}));
    auto input = platform::capture::DeviceInput::make(device);
    ASSERT_TRUE(input.ok());
    auto session = std::make_shared<platform::capture::CaptureSession>();
    session->addInput(input.value());
    auto output = std::make_shared<platform::capture::CodeOutput>();
    session->addOutput(output);
    // Keeps one list of texts for each callback, so a picture without a code still shows as an
    // empty list. The delegate is called on its own queue, hence the mutex shared with the reading
    // at the end of the test.
    struct Heard : platform::capture::CodeOutputDelegate {
        std::mutex m;
        std::vector<std::vector<std::string>> batches;
        void captureOutput(const platform::capture::CodeOutput&, const std::vector<platform::capture::RecognizedCode>& codes,
                           const platform::capture::CaptureConnection&) override {
            std::lock_guard<std::mutex> l(m);
            std::vector<std::string> texts;
            for (const auto& c : codes) texts.push_back(c.stringValue);
            batches.push_back(texts);
        }
    };
    auto heard = std::make_shared<Heard>();
    output->setDelegate(heard, std::make_shared<platform::SerialQueue>("myQueue"));
    output->setCodeTypes({platform::capture::CodeType::QR});
    EXPECT_FALSE(source.scanImage(QImage(64, 64, QImage::Format_RGB32)));  // not scanning yet
    session->startRunning();
    ASSERT_TRUE(source.isStarted());
    // A picture with a code, then one without: the second reports an empty batch.
    const auto qr = testsupport::qrFrame(480, 480, "T4821_1", 200).toFrame();
    // A QImage made over an outside buffer does not copy it, so qr has to live until the picture
    // is saved. The row stride is passed because QImage would otherwise assume rows padded to four
    // bytes.
    QImage picture(qr.data, qr.width, qr.height, qr.rowStride, QImage::Format_Grayscale8);
    const QString file = QString::fromStdString((data.path() / "code.png").string());
    ASSERT_TRUE(picture.save(file));
    EXPECT_TRUE(source.scanFile(file));
    QImage blank(200, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is scanned.
    blank.fill(Qt::white);
    EXPECT_TRUE(source.scanImage(blank));
    EXPECT_FALSE(source.scanFile(QString::fromStdString((data.path() / "missing.png").string())));
    // Both batches have to arrive before they are compared. The missing file adds none, which
    // leaves exactly two.
    session->waitUntilIdle();
    session->stopRunning();
    EXPECT_FALSE(source.isStarted());
    std::lock_guard<std::mutex> l(heard->m);
    EXPECT_EQ(heard->batches, (std::vector<std::vector<std::string>>{{"T4821_1"}, {}}));
}

TEST_F(Devices, APictureThatCannotBeReadIsToldInTheApplicationsOwnAlert) {
    desktop::QtCamera camera;
    auto input = platform::capture::DeviceInput::make(camera.defaultVideoDevice());
    ASSERT_TRUE(input.ok());
    auto session = std::make_shared<platform::capture::CaptureSession>();
    session->addInput(input.value());
    session->addOutput(std::make_shared<platform::capture::CodeOutput>());
    auto window = app->delegate()->window();
    const QString missing = QString::fromStdString((data.path() / "missing.png").string());

    camera.scanPickedFile(missing);  // not scanning: nothing to tell
    // An alert might come a little later, so it gets 50 ms to show up before its absence counts.
    runFor(50ms);
    EXPECT_EQ(window->visibleAlert(), nullptr);

    session->startRunning();
    ASSERT_TRUE(camera.source()->isStarted());
    camera.scanPickedFile(missing);
    ASSERT_TRUE(waitFor([&] { return window->visibleAlert() != nullptr; }));
    EXPECT_EQ(window->visibleAlert()->title(), "Thông báo");
    EXPECT_EQ(window->visibleAlert()->message(), "Không đọc được ảnh này.");
    EXPECT_EQ(window->visibleAlert()->buttonTitles(), std::vector<std::string>{"OK"});
    // Drawn in the phone's screen, as every alert; no window of its own.
    auto* box = app->window().findChild<desktop::AlertBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
    // A dialog of Qt's own would be a second visible top-level widget, and is named by its class
    // if one turns up.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible() && w != &app->window()) << w->metaObject()->className();
    // Going back while the alert is up takes the alert away, without a press on its OK button.
    app->window().goBack();
    EXPECT_TRUE(waitFor([&] { return window->visibleAlert() == nullptr; }));
    session->stopRunning();
}

TEST_F(Devices, ContactsAreAskedForOnceAndPickedIntoThePhoneField) {
    {
        // The enclosing scope closes the stream, so the whole card is on disk before the contacts
        // are opened.
        std::ofstream vcf(platform::environment().dataDirectory / "contacts.vcf");
        vcf << "BEGIN:VCARD\nVERSION:3.0\nN:Trần;Bình;;;\nTEL;TYPE=CELL:+84 91 234 5678\n"
               "EMAIL:binh@example.com\nEND:VCARD\n";
    }
    // Gives the yes to the access question in advance, so that the click below leads straight to
    // the picker.
    app->devices().contacts->setAutomaticAnswer(true);
    auto login = waitForTop<LoginViewController>();
    ASSERT_NE(login, nullptr);
    // The contact button is the phone field's right view, made in code.
    ASSERT_TRUE(login->txtPhoneNumber->rightView());
    QWidget* button = widgetOf(login->txtPhoneNumber->rightView());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), widgetOf(login->txtPhoneNumber));
    click(button);
    ASSERT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) != nullptr; }));
    // The yes has been stored under this key, which is what the second opening relies on.
    EXPECT_TRUE(SettingsStore::standardUserDefaults()->boolForKey(desktop::VCardAddressBook::kAccessKey));
    auto* number = app->window().findChild<QPushButton*>(QStringLiteral("contact_1_0"));
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->text().contains(QStringLiteral("+84 91 234 5678")));
    click(number);
    // The picked number is brought into local form: "+84 91 234 5678" loses its spaces and its +84
    // becomes a leading 0, giving "0912345678". The model has to hold it as well as the widget
    // checked next.
    ASSERT_TRUE(waitFor([&] { return login->txtPhoneNumber->text() == "0912345678"; }));
    EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(login->txtPhoneNumber))->text(), QStringLiteral("0912345678"));
    EXPECT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) == nullptr; }));
    // The answer is remembered: no question the second time (a refusal now would show otherwise).
    app->devices().contacts->setAutomaticAnswer(false);
    click(button);
    ASSERT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) != nullptr; }));
    click(app->window().findChild<QWidget*>(QStringLiteral("contactCancel")));
    EXPECT_TRUE(waitFor([&] { return app->window().findChild<QWidget*>(QStringLiteral("contactPicker")) == nullptr; }));
}

}  // namespace
}  // namespace desktoptest
