// Every layout resource loads in Qt (QUiLoader) into widgets that can draw what the model reads
// from the same file, and every screen's outlets and actions are bound to widgets of its file.

#include <QDir>

#include <functional>
#include <map>

#include "app/StartViewController.h"
#include "desktop/LayoutWidgets.h"
#include "desktop/Renderer.h"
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
#include "tests/desktop/QtFixture.h"
#include "tests/desktop/ScreenOwners.h"
#include "toolkit/LayoutLoader.h"

namespace desktoptest {
namespace {

// Compares two readings of the same layout files, Qt's widgets and the model's views, matched by
// object name. owners() gives a factory for each screen by layout name: the first test uses it to
// find files without a screen, the second to build each screen and draw it through a Renderer on a
// plain host widget. There the fromLayout property tells a widget taken from the file from one
// made elsewhere. The history cell is exempt from the owner check and has a test of its own.
const std::map<std::string, MakeScreen>& owners() { return layoutOwners(); }

// Lists the layout directory in name order, so the files are gone through in a steady order.
// chopped(3) drops the ending: "HistoryViewCell.ui" becomes "HistoryViewCell". A missing directory
// gives an empty list and no error, which is why the caller checks the size before its loop.
std::vector<std::string> layoutNames() {
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(ui::LayoutLoader::directory().string()));
    for (const QString& f : dir.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name))
        names.push_back(f.chopped(3).toStdString());
    return names;
}

class Layouts : public QtTest {};

TEST_F(Layouts, EveryFileLoadsInQtAsTheModelReadsIt) {
    const auto names = layoutNames();
    // At least as many files as screens, not equally many, because some files, such as the cell's,
    // have no screen.
    ASSERT_GE(names.size(), owners().size());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto scope = desktop::LayoutScope::load(name);
        ASSERT_TRUE(scope) << "QUiLoader could not load " << name;
        auto model = ui::LayoutLoader::load(name);
        ASSERT_TRUE(model) << model.error;
        EXPECT_TRUE(model.layout->warnings.empty()) << model.layout->warnings.front();
        for (const auto& [objectName, view] : model.layout->views) {
            SCOPED_TRACE(objectName);
            // The name comes from the model's reading and is looked up in Qt's; null means that
            // the two disagree about the file.
            QWidget* w = scope->take(objectName);
            ASSERT_NE(w, nullptr) << "no widget named " << objectName;
            // Picker, table and scroll views pass whatever widget the file gives them; for the
            // other kinds the renderer has to accept the widget's class.
            EXPECT_TRUE(desktop::Renderer::widgetFits(w, view->kind()) || view->kind() == ui::ViewKind::PickerView ||
                        view->kind() == ui::ViewKind::TableView || view->kind() == ui::ViewKind::ScrollView)
                << objectName << " is a " << ui::kindName(view->kind()) << " drawn by "
                << w->metaObject()->className();
        }
        // Every screen file has its screen, and the other way round.
        if (name != "ToolkitSample" && name != "HistoryViewCell") {
            EXPECT_TRUE(owners().count(name));
        }
    }
}

TEST_F(Layouts, EveryScreenBindsItsOutletsAndActionsToWidgetsOfItsFile) {
    for (const auto& [name, makeScreen] : owners()) {
        SCOPED_TRACE(name);
        auto screen = makeScreen();
        // verifyLayout() returns its complaints as texts, so comparing with an empty list prints
        // them when the test fails.
        EXPECT_EQ(screen->verifyLayout(), std::vector<std::string>{});
        // Declared before the renderer that draws into it, so it is destroyed after it.
        QWidget host;
        host.resize(390, 780);
        desktop::Renderer renderer(&host);
        renderer.setRoot(screen->view());
        auto model = ui::LayoutLoader::load(name);
        ASSERT_TRUE(model);
        int bound = 0;
        // Every view of the screen that its file names is drawn by that file's widget.
        screen->view()->visit([&](ui::View& v) {
            // Views without a name, or with one that the file does not have, have no widget of the
            // file to be compared with.
            if (v.objectName().empty() || !model.layout->views.count(v.objectName())) return;
            QWidget* w = renderer.widgetFor(v);
            // A failed ASSERT leaves only this lambda, so the visit goes on with the next view
            // while the test is already marked as failed.
            ASSERT_NE(w, nullptr) << v.objectName();
            EXPECT_EQ(w->property("fromLayout").toString().toStdString(), name) << v.objectName();
            ++bound;
        });
        // If no name matched, the visitor would return early for each view and check nothing; the
        // count keeps that from passing.
        EXPECT_GT(bound, 0);
        // Every action the file wires reaches a widget on this screen's current page.
        for (const auto& a : model.layout->actions) {
            for (const auto& control : screen->controlsFor(a.selector)) {
                if (!control->isDescendantOf(*screen->view())) continue;  // on another page
                EXPECT_NE(renderer.widgetFor(*control), nullptr) << a.selector;
            }
        }
        // The renderer lets go of the views while the screen and the host still exist.
        renderer.setRoot(nullptr);
    }
}

TEST_F(Layouts, TheCellLayoutBindsItsOutlets) {
    auto cell = std::make_shared<HistoryViewCell>();
    EXPECT_EQ(cell->checkLayout("HistoryViewCell"), std::vector<std::string>{});
    ASSERT_TRUE(cell->loadLayout("HistoryViewCell"));
    QWidget host;
    desktop::Renderer renderer(&host);
    renderer.setRoot(cell);
    // The casts give the three outlets one type, without which the braced list could not be
    // deduced.
    for (const auto& v : {std::static_pointer_cast<ui::View>(cell->lbTitle), std::static_pointer_cast<ui::View>(cell->lbAmount),
                          std::static_pointer_cast<ui::View>(cell->imgLogo)}) {
        // The outlets are read after loadLayout(), and one left unbound stops the test here,
        // before it is dereferenced.
        ASSERT_TRUE(v);
        QWidget* w = renderer.widgetFor(*v);
        ASSERT_NE(w, nullptr) << v->objectName();
        EXPECT_EQ(w->property("fromLayout").toString(), QStringLiteral("HistoryViewCell"));
    }
}

}  // namespace
}  // namespace desktoptest
