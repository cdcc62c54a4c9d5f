/*
 * Fills a white page with one centred label showing the name given at construction.
 */
#include "app/PlaceholderViewController.h"

#include "toolkit/Label.h"

PlaceholderViewController::PlaceholderViewController(std::string className) : className_(std::move(className)) {}

void PlaceholderViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // Leaves 20 on each side: a view 320 wide gets a label 280 wide.
    auto label = std::make_shared<ui::Label>(ui::makeRect(20, 300, view()->frame().width() - 40, 30));
    label->setObjectName("lbPlaceholder");
    label->setAlignment(ui::TextAlignment::Center);
    label->setText(className_);
    view()->addSubview(label);
}
