#pragma once
// The welcome screen of a first launch: start (to the login screen) or register. Either choice
// takes the welcome screen's place at the bottom of the stack, so there is no way back to it.

#include "toolkit/ViewController.h"

class StartViewController : public ui::ViewController {
public:
    explicit StartViewController(std::string layoutName = "StartViewController");

    void btnStartClicked(ui::View& sender);
    void btnRegisterClicked(ui::View& sender);

private:
    void replaceRoot(std::shared_ptr<ui::ViewController> screen);
};
