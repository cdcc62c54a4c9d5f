/*
 * Makes a new context menu for a line edit, with entries that call the field's own editing slots.
 * Which entries are enabled is worked out once, from the field and the clipboard as they stand at
 * the call, so a menu fits one showing and a later one needs a new menu.
 */
#include "desktop/FieldMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

namespace desktop {

QMenu* fieldMenu(QLineEdit& field) {
    auto* menu = new QMenu(&field);
    menu->setObjectName(QStringLiteral("fieldMenu"));
    const bool editable = !field.isReadOnly() && field.isEnabled();
    // Every echo mode but Normal counts as hidden. Delete doesn't ask for this, since it puts
    // nothing on the clipboard.
    const bool shown = field.echoMode() == QLineEdit::Normal;
    const bool selected = field.hasSelectedText();
    // Null when there is no clipboard or it offers no data; paste is then disabled.
    const QMimeData* clip = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto slot,
                   const char* name) {
        QAction* a = menu->addAction(text, &field, slot);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        a->setEnabled(enabled);
    };
    add(QStringLiteral("Hoàn tác"), QKeySequence::Undo, editable && field.isUndoAvailable(), &QLineEdit::undo, "undo");
    add(QStringLiteral("Làm lại"), QKeySequence::Redo, editable && field.isRedoAvailable(), &QLineEdit::redo, "redo");
    menu->addSeparator();
    add(QStringLiteral("Cắt"), QKeySequence::Cut, editable && shown && selected, &QLineEdit::cut, "cut");
    add(QStringLiteral("Sao chép"), QKeySequence::Copy, shown && selected, &QLineEdit::copy, "copy");
    add(QStringLiteral("Dán"), QKeySequence::Paste, editable && clip && clip->hasText(), &QLineEdit::paste, "paste");
    add(QStringLiteral("Xóa"), QKeySequence(), editable && selected, &QLineEdit::del, "delete");
    menu->addSeparator();
    add(QStringLiteral("Chọn tất cả"), QKeySequence::SelectAll, !field.text().isEmpty(), &QLineEdit::selectAll,
        "selectAll");
    return menu;
}

}  // namespace desktop
