#pragma once
// A text field's context menu in Vietnamese, in place of Qt's own (whose words Debian's Qt has
// no Vietnamese for): undo, redo, cut, copy, paste, delete and select all, each enabled as Qt's
// own would be; a hidden password is neither cut nor copied.

#include <QMenu>

class QLineEdit;

namespace desktop {

// The menu for `field` now, made as a child of it (the caller shows and deletes it).
QMenu* fieldMenu(QLineEdit& field);

}  // namespace desktop
