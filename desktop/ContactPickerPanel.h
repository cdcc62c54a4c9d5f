#pragma once
// The contact picker on screen: the picker controller's people with their phone numbers and
// e-mail addresses; a tap on one is the person's choice, "Hủy" cancels.

#include <QWidget>

#include <memory>

class PeoplePickerNavigationController;

namespace desktop {

class ContactPickerPanel : public QWidget {
    Q_OBJECT

public:
    ContactPickerPanel(std::shared_ptr<PeoplePickerNavigationController> picker, QWidget* parent);
    PeoplePickerNavigationController* picker() const { return picker_.lock().get(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::weak_ptr<PeoplePickerNavigationController> picker_;
};

}  // namespace desktop
