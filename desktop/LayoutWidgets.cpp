#include "desktop/LayoutWidgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QUiLoader>

#include "desktop/ModelWidgets.h"
#include "platform/Log.h"
#include "toolkit/LayoutLoader.h"

namespace desktop {

namespace {

// Makes this front end's widgets for the standard classes a layout names.
class ModelWidgetLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == QLatin1String("QLabel")) w = new LabelWidget(parent);
        else if (className == QLatin1String("QLineEdit")) w = new FieldWidget(parent);
        else if (className == QLatin1String("QPushButton") || className == QLatin1String("QToolButton") ||
                 className == QLatin1String("QCheckBox") || className == QLatin1String("QRadioButton") ||
                 className == QLatin1String("QCommandLinkButton"))
            w = new ButtonWidget(parent);
        else w = new ViewWidget(parent);
        w->setObjectName(name);
        return w;
    }
};

// One loader for the process. QUiLoader loads every designer plugin on the library paths as it
// is constructed (Qt Quick among them, tens of milliseconds and megabytes at the first screen);
// layouts use standard classes only, so it is made with no library paths to search.
ModelWidgetLoader& loader() {
    static ModelWidgetLoader* instance = [] {
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        auto* l = new ModelWidgetLoader;
        QCoreApplication::setLibraryPaths(paths);
        l->clearPluginPaths();
        return l;
    }();
    return *instance;
}

}  // namespace

std::shared_ptr<LayoutScope> LayoutScope::load(const std::string& name) {
    const auto path = ui::LayoutLoader::pathOf(name);
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log("layout %@ cannot be opened", {path.string()});
        return nullptr;
    }
    ModelWidgetLoader& l = loader();
    l.setWorkingDirectory(QFileInfo(file).absoluteDir());
    QWidget* top = l.load(&file);
    if (!top) {
        platform::log("layout %@ does not load: %@", {name, l.errorString().toStdString()});
        return nullptr;
    }
    std::shared_ptr<LayoutScope> scope(new LayoutScope);
    scope->name_ = name;
    scope->top_ = top;
    // Frames come from the model: Qt layouts in the file would fight them.
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.prepend(top);
    for (QWidget* w : all) {
        if (w->layout()) delete w->layout();
        if (!w->objectName().isEmpty()) scope->widgets_.emplace(w->objectName().toStdString(), w);
    }
    return scope;
}

LayoutScope::~LayoutScope() {
    // Unless the top widget was taken, it holds only what nobody took.
    if (top_ && !taken_.count(top_->objectName().toStdString())) delete top_.data();
}

QWidget* LayoutScope::take(const std::string& objectName) {
    if (objectName.empty() || taken_.count(objectName)) return nullptr;
    auto it = widgets_.find(objectName);
    if (it == widgets_.end() || !it->second) return nullptr;
    taken_.insert(objectName);
    return it->second;
}

}  // namespace desktop
