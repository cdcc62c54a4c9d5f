/*
 * Builds a list over the parent widget, once, in the constructor: a title bar with a cancel
 * button, then for each person a name heading followed by a button per phone number and e-mail
 * address. The panel holds the picker by a weak pointer, so a click locks it first and does
 * nothing when the picker is gone. A choice goes back through the picker's choose() or cancel();
 * the click handlers don't close the panel themselves.
 */
#include "desktop/ContactPickerPanel.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

#include "app/ContactPicker.h"
#include "desktop/Accessibility.h"
#include "desktop/Fonts.h"
#include "desktop/PanelBar.h"

namespace desktop {

namespace {

// Family name first, then middle and first name, as Vietnamese names are written. Absent and empty
// parts are skipped, so no double space appears: "Nguyễn", nothing, "An" gives "Nguyễn An". A
// person with no part at all gets the placeholder.
QString fullName(const platform::Person& p) {
    QStringList parts;
    for (const auto* n : {&p.lastName, &p.middleName, &p.firstName}) {
        if (*n && !(*n)->empty()) parts << QString::fromStdString(**n);
    }
    return parts.isEmpty() ? QStringLiteral("(Không tên)") : parts.join(QLatin1Char(' '));
}

// The kind of a number or address, in Vietnamese (the address book names them in English).
QString labelText(const std::string& label) {
    static const std::map<std::string, const char*> names = {
        {"mobile", "di động"}, {"home", "nhà riêng"}, {"work", "cơ quan"}, {"fax", "fax"}, {"other", "khác"}};
    // The match is exact. A label outside the table is shown as it stands rather than dropped.
    auto it = names.find(label);
    return it == names.end() ? QString::fromStdString(label) : QString::fromUtf8(it->second);
}

}  // namespace

ContactPickerPanel::ContactPickerPanel(std::shared_ptr<PeoplePickerNavigationController> picker, QWidget* parent)
    : QWidget(parent), picker_(picker) {
    setObjectName(QStringLiteral("contactPicker"));
    setAttribute(Qt::WA_StyledBackground);
    // Taken from the parent's present size, so `parent` must not be null.
    setGeometry(parent->rect());
    new ModalKeyboard(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* cancel = addPanelBar(this, column, QStringLiteral("Danh bạ"), QStringLiteral("contactCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (auto p = picker_.lock()) p->cancel();
    });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);  // Qt's menu is English
    // Lets the list follow the viewport's width, so that the rows span it.
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    list->setStyleSheet(QStringLiteral("background: white;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QString rowStyle = QStringLiteral(
        "QPushButton { text-align: left; padding: 6px 16px; border: none; border-bottom: 1px solid #E0E0E0;"
        " background: white; color: #212121; }"
        "QPushButton:pressed { background: #E0F2F1; }"
        "QPushButton:focus { border: 2px solid #00695C; border-radius: 8px; }");
    if (picker->people().empty()) {
        auto* none = new QLabel(QStringLiteral("Danh bạ trống"), list);
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #757575; padding: 40px;"));
        rows->addWidget(none);
    }
    for (const auto& person : picker->people()) {
        auto* name = new QLabel(fullName(person), list);
        name->setFont(toQFont(ui::Font::named("HelveticaNeue-Bold", 16)));
        name->setStyleSheet(QStringLiteral("padding: 10px 16px 2px 16px; color: #00695C; background: #F5F5F5;"));
        rows->addWidget(name);
        // Holds `person` by reference, so it may be called only within this turn of the loop.
        auto addValue = [&](const platform::ContactValue& value, platform::PersonProperty property) {
            const QString kind = labelText(value.label);
            auto* b = new QPushButton(QStringLiteral("%1\n%2").arg(kind, QString::fromStdString(value.value)), list);
            // The value with identifier 2 of record 7 is named contact_7_2.
            b->setObjectName(QStringLiteral("contact_%1_%2").arg(person.recordId).arg(value.identifier));
            // Said whole: a screen reader would read the first line of the title only.
            b->setAccessibleName(QStringLiteral("%1, %2 %3")
                                     .arg(fullName(person), kind, QString::fromStdString(value.value)));
            b->setFont(toQFont(ui::Font::system(15)));
            b->setStyleSheet(rowStyle);
            b->setCursor(Qt::PointingHandCursor);
            // The person and the identifier are copied, since a click comes after the references
            // used here have ended. With the panel as context, the connection ends when the panel
            // does.
            connect(b, &QPushButton::clicked, this, [this, person, property, id = value.identifier] {
                if (auto p = picker_.lock()) p->choose(person, property, id);
            });
            rows->addWidget(b);
        };
        for (const auto& v : person.phones) addValue(v, platform::PersonProperty::Phone);
        for (const auto& v : person.emails) addValue(v, platform::PersonProperty::Email);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);
}

void ContactPickerPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

}  // namespace desktop
