#include "desktop/LayoutWidgets.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

// The file without its widgets' properties: the renderer sets what is drawn (frames, texts,
// fonts, colours, images) from the model, which reads them from the same file, and clears style
// sheets, pictures and icons. Applied by QUiLoader they would cost the first screen style sheet
// parsing, fonts it never draws with and a picture it throws away. Null when the file does not
// read as XML.
QByteArray withoutProperties(const QByteArray& layout) {
    QByteArray out;
    QXmlStreamReader in(layout);
    QXmlStreamWriter writer(&out);
    int skipping = 0;  // depth inside a <property>
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement() && (skipping > 0 || in.name() == QLatin1String("property"))) {
            ++skipping;
            continue;
        }
        if (skipping > 0) {
            if (in.isEndElement()) --skipping;
            continue;
        }
        writer.writeCurrentToken(in);
    }
    return in.hasError() ? QByteArray() : out;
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
    QByteArray widgets = withoutProperties(file.readAll());
    QBuffer buffer(&widgets);
    QWidget* top = widgets.isEmpty() ? nullptr : l.load(&buffer);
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
