#pragma once
// Stands in for a screen whose class is not registered: an empty page naming the class.

#include <string>

#include "app/BaseViewController.h"

class PlaceholderViewController : public BaseViewController {
public:
    explicit PlaceholderViewController(std::string className);
    void viewDidLoad() override;
    const std::string& className() const { return className_; }

private:
    std::string className_;
};
