#pragma once
// Where an installed program finds its files: below its own install prefix, found from the
// program's folder (PREFIX/bin), so a package works under any prefix. A program run from the
// build tree has no such folders and keeps the tree's own files.

#include <QString>

namespace desktop {

// PREFIX/lib/…/farepay, the front end's modules; empty when the program is not installed.
QString installedModuleDirectory();
// Points the layout reader at PREFIX/share/farepay/layouts, when the program is installed.
void useInstalledResources();

}  // namespace desktop
