// Receipts on the desktop: "Lưu biên lai" on the result and detail screens writes a picture and
// a PDF under the chosen name and puts the picture on the clipboard; the PDF's text is the
// receipt's text.

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "desktop/QtDocumentSaver.h"
#include "desktop/ReceiptDrawing.h"
#include "screens/history/HistoryDetailView.h"
#include "screens/payment/ResultPaymentViewController.h"
#include "tests/desktop/AppFixture.h"
#include "toolkit/AlertView.h"

namespace desktoptest {
namespace {

class ReceiptFiles : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        folder = QString::fromStdString((data.path() / "Documents").string());
        QDir().mkpath(folder);
        app->devices().documents->setChooser([this](const QString&, const QString& suggested, const QString&) {
            suggestions.push_back(suggested);
            return QDir(folder).filePath(QFileInfo(suggested).fileName());
        });
    }
    // The screen alone in a navigation stack as the window's root, once it is on screen.
    template <class T>
    std::shared_ptr<T> showAlone(std::shared_ptr<T> screen) {
        app->delegate()->window()->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        return waitForTop<T>();
    }
    // The result of a payment of 150.000 VNĐ with this code line, on screen.
    std::shared_ptr<ResultPaymentViewController> showResult(const std::string& code) {
        auto screen = std::make_shared<ResultPaymentViewController>();
        screen->txtAmount = "150.000 VNĐ";
        screen->txtMGD = code;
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
        EXPECT_EQ(suggestions.value(suggestions.size() - 1),
                  QDir(desktop::QtDocumentSaver::documentsFolder()).filePath(name + ".png"));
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

    QString folder;
    QStringList suggestions;
};

TEST_F(ReceiptFiles, TheResultScreensReceiptIsAPictureAndAPdfWithTheAmountCodeAndTime) {
    auto result = showResult("PG - 98765");
    ASSERT_NE(result, nullptr);
    const QString text = saveAndRead(*result, QStringLiteral("PG-98765"));
    const QString time = QString::fromStdString(AppDelegate::dateString(result->paidAt, "yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(text.contains(QStringLiteral("150.000 VNĐ"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PG - 98765"))) << text.toStdString();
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

TEST_F(ReceiptFiles, AFileThatCannotBeWrittenIsReportedAndACancelIsNot) {
    auto result = showResult("PG - 1");
    ASSERT_NE(result, nullptr);
    app->devices().documents->setChooser([](const QString&, const QString&, const QString&) { return QString(); });
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    runFor(100ms);
    EXPECT_EQ(app->delegate()->window()->visibleAlert(), nullptr);

    app->devices().documents->setChooser([this](const QString&, const QString&, const QString&) {
        return QDir(folder).filePath(QStringLiteral("no-such-folder/receipt.png"));
    });
    click(controlFor(*result, "btnSaveReceiptClicked:"));
    ASSERT_TRUE(waitFor([&] { return app->delegate()->window()->visibleAlert() != nullptr; }));
    EXPECT_NE(app->delegate()->window()->visibleAlert()->message().find("Không lưu được tệp: "), std::string::npos);
}

TEST_F(ReceiptFiles, AnExportIsWrittenWholeUnderTheChosenName) {
    desktop::QtDocumentSaver saver;
    saver.setChooser([this](const QString&, const QString& suggested, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("*.csv"));
        return QDir(folder).filePath(QFileInfo(suggested).fileName());
    });
    platform::SavedDocument saved;
    saver.saveFile("giao-dich-2016-03-05.csv", "\xEF\xBB\xBF" "a,b\r\n", [&](const platform::SavedDocument& s) { saved = s; });
    ASSERT_TRUE(saved.ok()) << saved.error;
    QFile file(QDir(folder).filePath(QStringLiteral("giao-dich-2016-03-05.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF" "a,b\r\n"));
}

}  // namespace
}  // namespace desktoptest
