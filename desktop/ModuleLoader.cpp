#include "desktop/ModuleLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <memory>
#include <vector>

#include "desktop/InstallPaths.h"
#include "platform/Log.h"

namespace desktop {

ModuleEntry moduleEntry(const std::string& fileName, const char* builtPath, const char* symbol) {
    const QString name = QString::fromStdString(fileName);
    // An installed program loads its own modules only, never a build tree's.
    const QString installed = installedModuleDirectory();
    const QStringList candidates =
        installed.isEmpty() ? QStringList{QCoreApplication::applicationDirPath() + QLatin1Char('/') + name,
                                          QString::fromUtf8(builtPath)}
                            : QStringList{installed + QLatin1Char('/') + name};
    QString errors;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        // Never unloaded, not even by Qt's clean-up at exit: objects and callbacks of the module
        // live until the process ends. Kept in a list, so the loader is not a leak either.
        static std::vector<std::unique_ptr<QLibrary>> loaded;
        auto library = std::make_unique<QLibrary>(path);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        if (library->load()) {
            if (QFunctionPointer entry = library->resolve(symbol)) {
                loaded.push_back(std::move(library));
                return entry;
            }
        }
        errors += library->errorString() + QLatin1Char(' ');
    }
    platform::log("module %@ cannot be loaded: %@", {fileName, errors.isEmpty() ? std::string("not found")
                                                                               : errors.trimmed().toStdString()});
    return nullptr;
}

}  // namespace desktop
