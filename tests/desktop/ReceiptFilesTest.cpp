// Receipts on the desktop: "Lưu biên lai" on the result and detail screens writes a picture and
// a PDF straight into the Documents folder's "farepay" folder, never over an earlier file, puts
// the picture on the clipboard and says where in a toast; the PDF's text is the receipt's text.
// The Documents folder is the one the user's XDG folders name.

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>

#include "desktop/QtDocumentSaver.h"
#include "desktop/ReceiptDrawing.h"
#include "screens/account/LoginViewController.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/payment/InputAmountViewController.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "server/Payments.h"
#include "server/Seed.h"
#include "service/IntegerValue.h"
#include "tests/desktop/AppFixture.h"
#include "toolkit/AlertView.h"
#include "toolkit/Toast.h"

namespace desktoptest {
namespace {

class ReceiptFiles : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        documents = QString::fromStdString((data.path() / "Documents").string());
        folder = QDir(documents).filePath(QStringLiteral("farepay"));
        app->devices().documents->setDocumentsFolder(documents);
    }
    // The screen alone in a navigation stack as the window's root, once it is on screen.
    template <class T>
    std::shared_ptr<T> showAlone(std::shared_ptr<T> screen) {
        app->delegate()->window()->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        return waitForTop<T>();
    }
    // The result of a one-time payment of 150.000 VNĐ the sandbox took (its receipt is the
    // sandbox's record of it), on screen; signed in as the demo driver through the login screen.
    std::shared_ptr<ResultPaymentViewController> showResult() {
        auto login = waitForTop<LoginViewController>();
        if (!login) return nullptr;
        typeInto(widgetOf(login->txtPhoneNumber), QString::fromLatin1(sandbox::demo::DriverPhone));
        typeInto(widgetOf(login->txtPassword), QString::fromLatin1(sandbox::demo::DriverPassword));
        click(controlFor(*login, "btnLoginClicked:"));
        if (!waitForTop<InputAmountViewController>()) return nullptr;
        auto code = server->payments().issueOneTimeCode("", 0, (data.path() / "otc.png").string());
        if (!code) return nullptr;
        std::optional<JSON> answer;
        BackendManager::ShareInstance()->paymentOneTimeWithCompletionHandler(
            code->code, 150000, "Thanh toan", "", "", "2",
            [&answer](const std::optional<Error>&, const std::optional<JSON>& r) { answer = r ? *r : JSON::object(); });
        if (!waitFor([&] { return answer.has_value(); }, 15s)) return nullptr;
        auto screen = std::make_shared<ResultPaymentViewController>();
        screen->transid = textValue(*answer, "ResponseCode");
        screen->txtAmount = "150.000 VNĐ";
        screen->txtMGD = "PG - " + screen->transid;
        return showAlone(screen);
    }
    // The PDF's text as pdftotext reads it; empty when the tool is missing.
    static QString pdfText(const QString& path) {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty()) return {};
        QProcess p;
        p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) return QStringLiteral("pdftotext failed");
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // How many pixels of the picture are far from white.
    static int inkedPixels(const QImage& image) {
        int n = 0;
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                if (qGray(rgb.pixel(x, y)) < 200) ++n;
        return n;
    }
    // Saves through the screen's button and checks both files; returns the PDF's text.
    QString saveAndRead(ui::ViewController& screen, const QString& name) {
        click(controlFor(screen, "btnSaveReceiptClicked:"));
        const QString png = QDir(folder).filePath(name + ".png"), pdf = QDir(folder).filePath(name + ".pdf");
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(png) && QFileInfo::exists(pdf); }));
        // No dialog: the toast says where it went.
        EXPECT_TRUE(waitFor([&] { return toastText() == "Đã lưu biên lai vào …/Documents/farepay"; }))
            << toastText();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && w != &app->window()) << w->metaObject()->className();
        const QImage image(png);
        EXPECT_FALSE(image.isNull());
        // Two pixels per point of a receipt of four rows, and ink on it: the band, the amount, the rows.
        platform::Receipt fourRows;
        fourRows.rows.resize(4);
        EXPECT_EQ(image.size(), (desktop::receiptSize(fourRows) * 2).toSize());
        EXPECT_EQ(image.width(), 720);
        EXPECT_GT(inkedPixels(image), image.width() * image.height() / 20);
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), image.size());
        const QString text = pdfText(pdf);
        if (text.isEmpty()) {
            ADD_FAILURE() << "pdftotext (poppler-utils) is not installed";
            return {};
        }
        return text;
    }

    std::string toastText() const {
        auto toast = app->delegate()->window()->toasts().current();
        return toast ? toast->text() : std::string();
    }

    QString documents, folder;
};

TEST_F(ReceiptFiles, TheResultScreensReceiptIsAPictureAndAPdfWithTheAmountCodeAndTime) {
    auto result = showResult();
    ASSERT_NE(result, nullptr);
    const QString text = saveAndRead(*result, QString::fromStdString("PG-" + result->transid));
    // The sandbox's time of the payment, to the minute (the second may have turned since).
    const QString time = QString::fromStdString(AppDelegate::dateString(result->paidAt, "yyyy-MM-dd HH:mm"));
    EXPECT_TRUE(text.contains(QStringLiteral("150.000 VNĐ"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(result->txtMGD))) << text.toStdString();
    EXPECT_TRUE(text.contains(time)) << text.toStdString() << " / " << time.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Biên lai thanh toán"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Thành công"))) << text.toStdString();
}

TEST_F(ReceiptFiles, TheDetailScreensReceiptHoldsTheTransactionAsListed) {
    auto screen = std::make_shared<HistoryDetailView>();
    screen->txtMaGiaoDich = "41";
    screen->txtSoTien = "250000";
    screen->txtThoiGian = "2016-03-05 10:15:00";
    screen->txtStatus = "1";
    screen->txtTrangThai = "Thành công";
    screen->txtDichVu = "Chuyển tiền";
    screen->txtNhaCungCap = "KOV";
    screen->txtSaleAccount = "0912345678";
    auto detail = showAlone(screen);
    ASSERT_NE(detail, nullptr);
    const QString text = saveAndRead(*detail, QStringLiteral("PG-41"));
    for (const char* expected : {"250.000 VNĐ", "PG - 41", "2016-03-05 10:15:00", "Chuyển tiền", "0912345678"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
}

TEST_F(ReceiptFiles, ASecondSaveKeepsTheFirstAndAFolderThatCannotBeMadeIsReported) {
    auto result = showResult();
    ASSERT_NE(result, nullptr);
    const QString name = QString::fromStdString("PG-" + result->transid);
    const QString first = QDir(folder).filePath(name + ".png");
    const QString second = QDir(folder).filePath(name + " (2).png");
    const QString secondPdf = QDir(folder).filePath(name + " (2).pdf");
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(first); }));
    // The first save's call and its overlay's fade end before the second tap (a fading overlay
    // still takes clicks).
    ASSERT_TRUE(waitForCalls());
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(second) && QFileInfo::exists(secondPdf); }));
    EXPECT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(waitFor([&] { return !result->isCallInFlight(); }));

    // A file where the folder should be: nothing written, and the alert says why.
    const QString blocked = QString::fromStdString((data.path() / "Blocked").string());
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    app->devices().documents->setDocumentsFolder(blocked);
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() != nullptr; }));
    EXPECT_NE(app->delegate()->window()->visibleAlert()->message().find("Không lưu được tệp: "), std::string::npos);
}

TEST_F(ReceiptFiles, AnExportIsWrittenWholeAndNeverOverAnEarlierOne) {
    desktop::QtDocumentSaver saver;
    saver.setDocumentsFolder(documents);
    std::vector<platform::SavedDocument> saved;
    for (const char* bytes : {"\xEF\xBB\xBF" "a,b\r\n", "\xEF\xBB\xBF" "c,d\r\n"})
        saver.saveFile("giao-dich-2016-03-05.csv", bytes, [&](const platform::SavedDocument& s) { saved.push_back(s); });
    ASSERT_EQ(saved.size(), 2u);
    for (const auto& s : saved) ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(saved[0].where, "…/Documents/farepay");  // outside home, shortened for the toast
    const auto read = [&](const char* name) {
        QFile f(QDir(folder).filePath(QString::fromUtf8(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    EXPECT_EQ(read("giao-dich-2016-03-05.csv"), QByteArray("\xEF\xBB\xBF" "a,b\r\n"));
    EXPECT_EQ(read("giao-dich-2016-03-05 (2).csv"), QByteArray("\xEF\xBB\xBF" "c,d\r\n"));
}

// The user's Documents folder is the one user-dirs.dirs names, else ~/Documents; it is shown
// from home ("Tài liệu/farepay") and made when it is missing.
TEST(DocumentsFolder, IsTheXdgDocumentsFolderShownFromHome) {
    testsupport::TempDir home{"farepay-home"};
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString((home.path() / ".config").string())));
    const QString homePath = QString::fromStdString(home.path().string());
    EXPECT_EQ(desktop::QtDocumentSaver::userDocumentsFolder(), homePath + "/Documents");

    std::filesystem::create_directories(home.path() / ".config");
    {
        std::ofstream dirs(home.path() / ".config" / "user-dirs.dirs");
        dirs << "XDG_DOCUMENTS_DIR=\"$HOME/Tài liệu\"\n";
    }
    EXPECT_EQ(desktop::QtDocumentSaver::userDocumentsFolder(), homePath + QStringLiteral("/Tài liệu"));
    desktop::QtDocumentSaver saver;
    platform::SavedDocument saved;
    saver.saveFile("a.csv", "x", [&](const platform::SavedDocument& s) { saved = s; });
    EXPECT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.where, "Tài liệu/farepay");
    EXPECT_TRUE(QFileInfo::exists(homePath + QStringLiteral("/Tài liệu/farepay/a.csv")));

    qputenv("HOME", oldHome);
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
}  // namespace desktoptest
